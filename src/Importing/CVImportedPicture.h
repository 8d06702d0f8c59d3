#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

class CVDocumentInterface;
class CVTextAttachment;
class QByteArray;

// The QuickDraw pictures of classic Mac outlines, turned into the image
// attachments their rows keep.
class CVImportedPicture {
public:
    // The pixels all pictures of one file may make together (a picture
    // costs its image and a TIFF of it). Process-wide; lowered in fuzzing.
    static qint64 maxPixelsPerFile();
    static void setMaxPixelsPerFile(qint64 pixels);

    // An image of size (the picture's own frame when size is empty) filled
    // with background, the picture drawn into it at (0, 0) at its own size;
    // budget (the file's pixels left, when given) is lowered by it. Null,
    // and why, when the picture does not read, the size is empty or beyond
    // the picture reader's bounds, or the budget is spent.
    static QImage drawPicture(const QByteArray &picture, QSize size, const QColor &background, qint64 *budget,
                              QString *error);
    // An attachment of the document holding the image as LZW-compressed
    // TIFF in a file named "imported.tiff"; null when it cannot be written.
    static platform::Ref<CVTextAttachment> createAttachment(const QImage &image, CVDocumentInterface *document);
};
