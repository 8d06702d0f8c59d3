// Feeds arbitrary bytes to the Acta loader: no crash, no hang, the rows stay
// within the bounds, and whatever it reads writes out as native XML.
#include "Importing/CVImportedPicture.h"
#include "Importing/CVOutlineActa.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Log.h"
#include "XML/CVXMLExporter.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_acta_import";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    // Pictures cost their image and a TIFF of it: a few small ones per input keep runs quick.
    CVImportedPicture::setMaxPixelsPerFile(qint64(1) << 18);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static AttachmentTestDocument document;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::Ref<CVOutline> outline = platform::make<CVOutline>(&document);
    if (CVOutlineActa::_loadActaDocument(outline.get(), bytes)) {
        if (outline->rootItem()->recursiveChildrenCount() > CVOutlineActa::MaxRows)
            std::abort();
        if (outline->rootItem()->maximumDepth(0) > CVOutlineActa::MaxDepth)
            std::abort();
        CVXMLExporter exporter(outline.get(), CVXMLExporter::SaveToOperation);
        if (!exporter.xmlRepresentation())
            std::abort();
    }
    document.clearUndo();
    outline->invalidate();
    return 0;
}
