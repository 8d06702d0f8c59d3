#include "Attachments/CVImageTextAttachment.h"

#include "Extensions/Views/CVPDFDocument.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Graphics/QuickDrawPicture.h"
#include "Varn/Foundation/VFXMLDocument.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cmath>

using platform::FileWrapper;
using platform::Ref;

namespace {

// Pictures beyond this many pixels are refused rather than decoded.
constexpr qint64 MaxImagePixels = qint64(16384) * 16384;
// A linked file larger than this is no picture worth reading whole.
constexpr qint64 MaxImageFileBytes = qint64(256) * 1024 * 1024;

// Points per pixel from the picture's own resolution. A picture that names
// none (Qt then reports the screen's 96 dpi) counts one pixel a point.
double pointsPerPixel(int dotsPerMeter)
{
    if (dotsPerMeter <= 0 || dotsPerMeter == 3780 || dotsPerMeter == 3779)
        return 1.0;
    return 72.0 / (dotsPerMeter * 0.0254);
}

QSizeF sizeInPoints(const QImage &image)
{
    return QSizeF(image.width() * pointsPerPixel(image.dotsPerMeterX()),
                  image.height() * pointsPerPixel(image.dotsPerMeterY()));
}

} // namespace

bool CVImageTextAttachment::isSupportedImageFileType(const QString &fileType)
{
    if (fileType == QLatin1String("'ESPD'") || fileType == QLatin1String("'PDF '")
        || fileType.compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        return true;
    static const QStringList typeCodes = {QStringLiteral("'JPEG'"), QStringLiteral("'GIFf'"), QStringLiteral("'PNGf'"),
                                          QStringLiteral("'TIFF'"), QStringLiteral("'BMPf'"), QStringLiteral("'BMP '"),
                                          QStringLiteral("'ICO '"), QStringLiteral("'PICT'")};
    if (typeCodes.contains(fileType))
        return true;
    if (fileType.isEmpty() || fileType.startsWith(u'\''))
        return false;
    // QuickDraw pictures have a reader of their own.
    if (fileType.compare(QLatin1String("pict"), Qt::CaseInsensitive) == 0 ||
        fileType.compare(QLatin1String("pct"), Qt::CaseInsensitive) == 0)
        return true;
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats.contains(fileType.toLower().toLatin1());
}

QImage CVImageTextAttachment::imageFromData(const QByteArray &data, QSizeF *size,
                                            std::shared_ptr<const CVPDFDocument> *pdf)
{
    if (CVPDFDocument::looksLikePDF(data)) {
        std::shared_ptr<const CVPDFDocument> document = CVPDFDocument::createWithData(data);
        if (!document)
            return QImage();
        const QSizeF points = document->pageSize();
        constexpr double PixelsPerPoint = 2;
        QImage image = document->renderFirstPage(
            QSize(int(std::ceil(points.width() * PixelsPerPoint)), int(std::ceil(points.height() * PixelsPerPoint))));
        if (image.isNull())
            return QImage();
        // Its resolution says its size in points, as for any picture.
        image.setDotsPerMeterX(int(std::lround(image.width() / points.width() * 72 / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(image.height() / points.height() * 72 / 0.0254)));
        if (size)
            *size = points;
        if (pdf)
            *pdf = std::move(document);
        return image;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Qt reads no QuickDraw pictures: those are drawn by our own reader, at
    // their own resolution, and are as large as their frame in points.
    if (!reader.canRead() && platform::QuickDrawPicture::pictureOffset(data) >= 0) {
        using platform::QuickDrawPicture;
        const QuickDrawPicture::Result picture =
            QuickDrawPicture::read(data, QuickDrawPicture::Limits(), QuickDrawPicture::Resolution::Native);
        if (!picture.image.isNull() && size)
            *size = QSizeF(picture.frame.size());
        return picture.image;
    }
    const QSize pixels = reader.size();
    if (pixels.isValid() && qint64(pixels.width()) * pixels.height() > MaxImagePixels)
        return QImage();
    QImage image = reader.read();
    if (image.isNull())
        return QImage();
    if (size)
        *size = sizeInPoints(image);
    return image;
}

Ref<CVImageTextAttachment> CVImageTextAttachment::create(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                                         CVDocumentInterface *document)
{
    QImage image;
    QSizeF size;
    std::shared_ptr<const CVPDFDocument> pdf;
    if (fileWrapper) {
        if (!fileWrapper->isRegularFile())
            return {};
        image = imageFromData(fileWrapper->regularFileContents(), &size, &pdf);
        if (image.isNull())
            return {};
    } else if (!externalURL.isEmpty()) {
        if (!externalURL.isLocalFile())
            return {};
        QFile file(externalURL.toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        image = imageFromData(file.read(MaxImageFileBytes), &size, &pdf);
    }
    // Nothing to show, or nothing of any extent: not a picture.
    if (image.isNull() || size.width() <= 0 || size.height() <= 0)
        return {};
    auto attachment = Ref<CVImageTextAttachment>::adopt(new CVImageTextAttachment(fileWrapper, externalURL, document));
    attachment->_setImageWithoutNotifyingCells(image, QSizeF(std::ceil(size.width()), std::ceil(size.height())),
                                               std::move(pdf));
    return attachment;
}

CVImageTextAttachment::CVImageTextAttachment(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                             CVDocumentInterface *document)
    : CVTextAttachment(fileWrapper, externalURL, document)
{
}

CVImageTextAttachment::~CVImageTextAttachment() = default;

void CVImageTextAttachment::_setImageWithoutNotifyingCells(const QImage &image, QSizeF size,
                                                           std::shared_ptr<const CVPDFDocument> pdf)
{
    m_image = image;
    m_imageSize = image.isNull() ? QSizeF() : size;
    m_imagePDF = image.isNull() ? nullptr : std::move(pdf);
}

void CVImageTextAttachment::setImage(const QImage &image)
{
    if (image.cacheKey() == m_image.cacheKey())
        return;
    const QSizeF size = sizeInPoints(image);
    _setImageWithoutNotifyingCells(image, QSizeF(std::ceil(size.width()), std::ceil(size.height())));
    attachmentChanged();
}

void CVImageTextAttachment::setFileWrapper(const FileWrapperRef &fileWrapper)
{
    CVTextAttachment::setFileWrapper(fileWrapper);
    if (!fileWrapper || !fileWrapper->isRegularFile())
        return;
    QSizeF size;
    std::shared_ptr<const CVPDFDocument> pdf;
    const QImage image = imageFromData(fileWrapper->regularFileContents(), &size, &pdf);
    if (image.isNull() || image.cacheKey() == m_image.cacheKey())
        return;
    _setImageWithoutNotifyingCells(image, QSizeF(std::ceil(size.width()), std::ceil(size.height())), std::move(pdf));
    attachmentChanged();
}

QString CVImageTextAttachment::name() const
{
    if (!storedName().isEmpty())
        return storedName();
    if (Ref<FileWrapper> wrapper = fileWrapper(); wrapper && !wrapper->preferredFilename().isEmpty())
        return wrapper->preferredFilename();
    return QStringLiteral("image");
}

QString CVImageTextAttachment::xmlCellType() const
{
    return m_imagePDF ? QStringLiteral("com.adobe.pdf") : QStringLiteral("image");
}

void CVImageTextAttachment::appendXMLForNonDefaultCellInformation(VFXMLDocument *document) const
{
    if (m_image.isNull())
        return;
    document->setAttributeReal(QStringLiteral("width"), m_imageSize.width());
    document->setAttributeReal(QStringLiteral("height"), m_imageSize.height());
}

Ref<CVTextAttachment> CVImageTextAttachment::copyWithDocument(CVDocumentInterface *document) const
{
    auto copy = Ref<CVImageTextAttachment>::adopt(new CVImageTextAttachment(fileWrapper(), externalURL(), document));
    copy->_setImageWithoutNotifyingCells(m_image, m_imageSize, m_imagePDF);
    copy->setIsExpanded(isExpanded());
    copy->setName(storedName());
    return copy;
}
