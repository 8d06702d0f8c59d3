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
    // An image of size (the picture's own frame when size is empty) filled
    // with background, the picture drawn into it at (0, 0) at its own size.
    // Null, and why, when the picture does not read or the size is empty or
    // beyond the picture reader's bounds.
    static QImage drawPicture(const QByteArray &picture, QSize size, const QColor &background, QString *error);
    // An attachment of the document holding the image as LZW-compressed
    // TIFF in a file named "imported.tiff"; null when it cannot be written.
    static platform::Ref<CVTextAttachment> createAttachment(const QImage &image, CVDocumentInterface *document);
};
