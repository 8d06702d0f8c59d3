// Feeds arbitrary bytes to the OPML importer: no crash, and a file it
// refuses leaves the outline without rows or new columns; whatever it
// reads exports again as XML a strict, namespace-aware reader accepts.
// Inputs of odd length are read as a launch reads them: a few rows first,
// the texts still to be made walked, then the rest.
#include "Exporting/CVOPMLExporter.h"
#include "Importing/CVOPMLImporter.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Log.h"

#include <QGuiApplication>
#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_opml_import";
    static char *argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static AttachmentTestDocument document;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::Ref<CVOutline> outline = platform::make<CVOutline>(&document);
    const qsizetype columns = outline->columns().size();
    CVOPMLImporter importer(outline.get());
    if (size % 2 == 1)
        importer.setPauseAfterShownRows(1 + int(size % 7));
    const bool read = importer.importData(bytes);
    if (importer.hasRemainingRows()) {
        importer.forEachRemainingText([](CVColumn *column, const QString &, int depth) {
            if (!column || depth < 0)
                std::abort();
        });
        importer.readRemainingRows();
        if (importer.hasRemainingRows())
            std::abort();
    }
    if (!read) {
        if (!outline->rootItem()->children().empty() || outline->columns().size() != columns)
            std::abort();
    } else {
        QList<CVItem *> top;
        for (const platform::Ref<CVItem> &child : outline->rootItem()->children())
            top.append(child.get());
        QByteArray exported;
        try {
            exported = CVOPMLExporter::OPMLRepresentationForItems(top, false, QStringLiteral("fuzz"));
        } catch (const platform::Exception &) {
            std::abort(); // UTF-8 holds everything
        }
        QXmlStreamReader reader(exported);
        reader.setNamespaceProcessing(true);
        while (!reader.atEnd())
            reader.readNext();
        if (!exported.isEmpty() && reader.hasError())
            std::abort();
    }
    document.clearUndo();
    outline->invalidate();
    return 0;
}
