#pragma once

// What the fuzz targets of the binary foreign outline loaders share: a
// headless application, no log output, and one check of whatever a loader
// reads: no crash, no hang, the rows within the loader's bounds, and the
// outline writable as native XML.
#include "Importing/CVImportedPicture.h"
#include "Model/AttachmentTestDocument.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/Foundation/Log.h"
#include "XML/CVXMLExporter.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

namespace fuzz {

// name must outlive the process (a string literal).
inline void initializeForeignImport(const char *name)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char *argv[] = {const_cast<char *>(name), nullptr};
    static QGuiApplication app(argc, argv);
    platform::setLogHandler([](const QString &) {});
    // Pictures cost their image and a TIFF of it: a few small ones per input keep runs quick.
    CVImportedPicture::setMaxPixelsPerFile(qint64(1) << 18);
}

using ForeignLoader = bool (*)(CVOutline *outline, const QByteArray &bytes);

inline int loadForeignImport(const uint8_t *data, size_t size, ForeignLoader load, qsizetype maxRows, int maxDepth)
{
    static AttachmentTestDocument document;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    platform::Ref<CVOutline> outline = platform::make<CVOutline>(&document);
    if (load(outline.get(), bytes)) {
        if (outline->rootItem()->recursiveChildrenCount() > maxRows)
            std::abort();
        if (outline->rootItem()->maximumDepth(0) > maxDepth)
            std::abort();
        CVXMLExporter exporter(outline.get(), CVXMLExporter::SaveToOperation);
        if (!exporter.xmlRepresentation())
            std::abort();
    }
    document.clearUndo();
    outline->invalidate();
    return 0;
}

} // namespace fuzz
