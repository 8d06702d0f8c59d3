/*
 * Turns the bytes of a QuickDraw picture into a QImage, and an image into a TIFF attachment, two
 * steps a caller chains. drawPicture reads and checks before it charges the budget and allocates
 * the frame, so a refused frame takes nothing from it. The process-wide limit is only stored here;
 * a caller has to pass a budget for pictures to be counted against it.
 */
#include "Importing/CVImportedPicture.h"

#include "Model/Attachments/CVTextAttachment.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Graphics/QuickDrawPicture.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>

using platform::QuickDrawPicture;
using platform::Ref;

namespace {
qint64 s_maxPixelsPerFile = qint64(64) << 20;
} // namespace

qint64 CVImportedPicture::maxPixelsPerFile()
{
    return s_maxPixelsPerFile;
}

void CVImportedPicture::setMaxPixelsPerFile(qint64 pixels)
{
    s_maxPixelsPerFile = pixels;
}

QImage CVImportedPicture::drawPicture(const QByteArray &picture, QSize size, const QColor &background, qint64 *budget,
                                      QString *error)
{
    QuickDrawPicture::Limits limits;
    // The same limit bounds the reader and the frame check below: with 1000 pixels left, a 40 by
    // 30 frame (1200) is refused.
    if (budget)
        limits.maxFramePixels = std::min(limits.maxFramePixels, *budget);
    const QuickDrawPicture::Result read = QuickDrawPicture::read(picture, limits);
    if (read.image.isNull()) {
        if (error)
            *error = read.error;
        return QImage();
    }
    // QSize counts as empty when either side is zero or less, so 0 by 50 also takes the picture's
    // own size.
    if (size.isEmpty())
        size = read.image.size();
    if (size.isEmpty() || size.width() > limits.maxSide || size.height() > limits.maxSide ||
        qint64(size.width()) * size.height() > limits.maxFramePixels) {
        if (error)
            *error = QStringLiteral("A picture frame of %1 by %2 cannot be drawn%3.")
                         .arg(size.width())
                         .arg(size.height())
                         .arg(budget ? QStringLiteral(" with the pixels the file's pictures have left") : QString());
        return QImage();
    }
    // The larger of frame and picture is charged: a 300 by 200 picture in a 100 by 100 frame costs
    // 60000. Widening to 64 bits first keeps the product from overflowing int.
    if (budget)
        *budget -= std::max(qint64(size.width()) * size.height(),
                            qint64(read.image.width()) * read.image.height());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("No memory for a picture of %1 by %2.").arg(size.width()).arg(size.height());
        return QImage();
    }
    image.fill(background);
    QPainter painter(&image);
    painter.drawImage(0, 0, read.image);
    painter.end();
    return image;
}

Ref<CVTextAttachment> CVImportedPicture::createAttachment(const QImage &image, CVDocumentInterface *document)
{
    if (image.isNull())
        return {};
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1); // LZW
    if (!writer.write(image))
        return {};
    const Ref<platform::FileWrapper> wrapper = platform::FileWrapper::createRegularFileWithContents(tiff);
    wrapper->setPreferredFilename(QStringLiteral("imported.tiff"));
    return CVTextAttachment::createWithFileWrapperDocument(wrapper, document);
}
