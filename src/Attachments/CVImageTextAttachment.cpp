/*
 * Decides whether bytes are a picture, remembers its size, and decodes most formats only on
 * request. create() and setFileWrapper() pass the bytes to probe(), which yields the size in
 * points and pixels and, for PDF and QuickDraw sources, a ready image that is kept in m_image. For
 * other formats m_image stays null and imageForPixelSize() decodes at the size requested, holding
 * recent results in m_decoded. One list shared by the class orders pictures by last draw, and
 * _remember() uses it to hold a document's decodings to a byte budget.
 */
#include "Attachments/CVImageTextAttachment.h"

#include "Extensions/Views/CVPDFDocument.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Graphics/QuickDrawPicture.h"
#include "Varn/Foundation/VFXMLDocument.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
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
    // A file at 300 dpi stores 11811 dots per meter, which gives 72 / 300 = 0.24, so 3000 pixels
    // come to 720 points. 96 dpi is 3779.5 dots per meter, hence both rounded values.
    if (dotsPerMeter <= 0 || dotsPerMeter == 3780 || dotsPerMeter == 3779)
        return 1.0;
    return 72.0 / (dotsPerMeter * 0.0254);
}

QSizeF sizeInPoints(const QImage &image)
{
    return QSizeF(image.width() * pointsPerPixel(image.dotsPerMeterX()),
                  image.height() * pointsPerPixel(image.dotsPerMeterY()));
}

// The longest edge of the decoding that proves a file is a picture.
constexpr int ProbeEdge = 64;
// Sizes of one picture kept at once.
constexpr qsizetype MaxSizesPerPicture = 2;

qint64 &decodedBudget()
{
    static qint64 bytes = qint64(128) * 1024 * 1024;
    return bytes;
}

// A linked picture's bytes: only a regular file is read (a pipe or a
// terminal would block, a device never end), and only up to the limit.
QByteArray readRegularFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(MaxImageFileBytes);
}

} // namespace

// Pictures in the order they were last drawn, least recent first.
struct CVImageTextAttachment::Drawn {
    // Both pointers are plain and keep nothing alive; the attachment's destructor takes its entry
    // out of the list.
    CVDocumentInterface *document;
    const CVImageTextAttachment *attachment;
};

std::list<CVImageTextAttachment::Drawn> &CVImageTextAttachment::drawnOrder()
{
    // Never destroyed: the exit handler's backups and closes reach it.
    static std::list<Drawn> &order = *new std::list<Drawn>;
    return order;
}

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
    Probe found = probe(data);
    if (found.points.isEmpty())
        return QImage();
    if (size)
        *size = found.points;
    if (pdf)
        *pdf = found.pdf;
    // PDF and QuickDraw images come ready from the probe and are used as they are, because
    // decode() reads only through QImageReader.
    if (!found.drawn.isNull())
        return found.drawn;
    return decode(data, found.pixels);
}

// Tries PDF first, then Qt's readers, and QuickDraw only where Qt cannot read the data. The points
// stay empty when nothing could be read or the picture is too large, and that is the sign callers
// test for.
CVImageTextAttachment::Probe CVImageTextAttachment::probe(const QByteArray &data)
{
    Probe result;
    if (CVPDFDocument::looksLikePDF(data)) {
        std::shared_ptr<const CVPDFDocument> document = CVPDFDocument::createWithData(data);
        if (!document)
            return result;
        const QSizeF points = document->pageSize();
        constexpr double PixelsPerPoint = 2;
        // A page of 612 by 792 points is rendered at 1224 by 1584 pixels. The resolution set
        // below, 5669 dots per meter, makes sizeInPoints() count about half a point per pixel.
        QImage image = document->renderFirstPage(
            QSize(int(std::ceil(points.width() * PixelsPerPoint)), int(std::ceil(points.height() * PixelsPerPoint))));
        if (image.isNull())
            return result;
        // Its resolution says its size in points, as for any picture.
        image.setDotsPerMeterX(int(std::lround(image.width() / points.width() * 72 / 0.0254)));
        image.setDotsPerMeterY(int(std::lround(image.height() / points.height() * 72 / 0.0254)));
        result.points = points;
        result.pixels = image.size();
        result.drawn = image;
        result.pdf = std::move(document);
        return result;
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
        if (!picture.image.isNull()) {
            result.points = QSizeF(picture.frame.size());
            result.pixels = picture.image.size();
            result.drawn = picture.image;
        }
        return result;
    }
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        // A format that tells its size only by decoding: small ones, in practice.
        const QImage whole = reader.read();
        if (whole.isNull() || qint64(whole.width()) * whole.height() > MaxImagePixels)
            return result;
        result.pixels = whole.size();
        result.points = sizeInPoints(whole);
        return result;
    }
    // The product is taken in 64 bits: 100000 by 50000 is 5 billion, beyond a 32-bit int. Here the
    // limit is applied before any pixel is decoded.
    if (stored.isEmpty() || qint64(stored.width()) * stored.height() > MaxImagePixels)
        return result;
    // size() reports the stored orientation while read() returns the upright image, so a quarter
    // turn swaps width and height.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // A small decoding proves the bytes make a picture and tells its
    // resolution, without holding the whole picture even for a moment where
    // the format scales while it decodes (JPEG).
    const QSize sample = stored.scaled(QSize(ProbeEdge, ProbeEdge), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    // scaled() also enlarges, turning 20 by 10 into 64 by 32, so the sample size is requested only
    // where it is a reduction; 4000 by 3000 becomes 64 by 48.
    if (reader.supportsOption(QImageIOHandler::ScaledSize) && sample.width() < stored.width())
        reader.setScaledSize(sample);
    const QImage small = reader.read();
    if (small.isNull())
        return result;
    // A photo stored as 4000 by 3000 with a quarter turn counts as 3000 by 4000 pixels. Only the
    // resolution is taken from the small decoding; the extent comes from the stored size.
    result.pixels = turned ? stored.transposed() : stored;
    result.points = QSizeF(result.pixels.width() * pointsPerPixel(small.dotsPerMeterX()),
                           result.pixels.height() * pointsPerPixel(small.dotsPerMeterY()));
    return result;
}

// Decodes at the wanted size, upright; an invalid size means the whole picture. Returns a null
// image when the bytes cannot be read or the picture exceeds the pixel limit.
QImage CVImageTextAttachment::decode(const QByteArray &data, QSize pixels)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        const QImage whole = reader.read();
        if (whole.isNull() || qint64(whole.width()) * whole.height() > MaxImagePixels)
            return QImage();
        if (!pixels.isValid() || (pixels.width() >= whole.width() && pixels.height() >= whole.height()))
            return whole;
        return whole.scaled(pixels.boundedTo(whole.size()), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (qint64(stored.width()) * stored.height() > MaxImagePixels)
        return QImage();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // The size wanted, upright, in the file's own orientation and never larger than it.
    QSize wanted = pixels.isValid() ? (turned ? pixels.transposed() : pixels) : stored;
    // A wish for 300 by 400 from a picture stored turned as 4000 by 3000 is put to the reader as
    // 400 by 300, because scaling applies before the turn.
    wanted = wanted.boundedTo(stored).expandedTo(QSize(1, 1));
    if (wanted != stored)
        reader.setScaledSize(wanted);
    return reader.read();
}

// The file wrapper wins over the link. Nothing is cached here, so a linked picture is read from
// disk again for each new decoding, and an empty result makes that decoding fail.
QByteArray CVImageTextAttachment::sourceBytes() const
{
    if (Ref<FileWrapper> wrapper = fileWrapper())
        return wrapper->isRegularFile() ? wrapper->regularFileContents() : QByteArray();
    const QUrl url = externalURL();
    if (!url.isLocalFile())
        return QByteArray();
    return readRegularFile(url.toLocalFile());
}

// Probes before constructing, so null comes back for anything that is no picture, including
// folders, remote links and calls with neither source.
Ref<CVImageTextAttachment> CVImageTextAttachment::create(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                                         CVDocumentInterface *document)
{
    Probe found;
    if (fileWrapper) {
        if (!fileWrapper->isRegularFile())
            return {};
        found = probe(fileWrapper->regularFileContents());
    } else if (!externalURL.isEmpty()) {
        if (!externalURL.isLocalFile())
            return {};
        found = probe(readRegularFile(externalURL.toLocalFile()));
    }
    // Nothing to show, or nothing of any extent: not a picture.
    if (found.points.width() <= 0 || found.points.height() <= 0)
        return {};
    auto attachment = Ref<CVImageTextAttachment>::adopt(new CVImageTextAttachment(fileWrapper, externalURL, document));
    attachment->_setProbeWithoutNotifyingCells(std::move(found));
    return attachment;
}

CVImageTextAttachment::CVImageTextAttachment(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                             CVDocumentInterface *document)
    : CVTextAttachment(fileWrapper, externalURL, document)
{
}

CVImageTextAttachment::~CVImageTextAttachment()
{
    discardDecodedImages();
}

void CVImageTextAttachment::_setProbeWithoutNotifyingCells(Probe found)
{
    discardDecodedImages();
    m_image = found.drawn;
    m_pixelSize = found.pixels;
    m_imageSize = found.points.isEmpty() ? QSizeF()
                                         : QSizeF(std::ceil(found.points.width()), std::ceil(found.points.height()));
    m_imagePDF = std::move(found.pdf);
}

void CVImageTextAttachment::_setImageWithoutNotifyingCells(const QImage &image, QSizeF size,
                                                           std::shared_ptr<const CVPDFDocument> pdf)
{
    discardDecodedImages();
    m_image = image;
    m_pixelSize = image.size();
    m_imageSize = image.isNull() ? QSizeF() : size;
    m_imagePDF = image.isNull() ? nullptr : std::move(pdf);
}

// Decodes the whole picture anew at each call when no ready image is held; imageForPixelSize() is
// the one that keeps its results.
QImage CVImageTextAttachment::image() const
{
    if (!m_image.isNull() || m_imageSize.isEmpty())
        return m_image;
    return decode(sourceBytes(), QSize());
}

QImage CVImageTextAttachment::imageForPixelSize(QSize pixels) const
{
    if (!m_image.isNull() || m_imageSize.isEmpty())
        return m_image;
    if (!pixels.isValid() || pixels.isEmpty())
        pixels = m_pixelSize;
    // Clamped before the lookup, so that requests beyond the picture's own size share one entry:
    // 1600 by 1200 on a picture of 800 by 600 looks for 800 by 600.
    pixels = pixels.boundedTo(m_pixelSize).expandedTo(QSize(1, 1));
    for (qsizetype i = 0; i < m_decoded.size(); ++i) {
        if (m_decoded.at(i).first == pixels) {
            // Taken before the move, after which another entry may stand at i.
            const QImage found = m_decoded.at(i).second;
            m_decoded.move(i, m_decoded.size() - 1);
            _remember(pixels, QImage()); // now the most recently drawn
            return found;
        }
    }
    QImage decoded = decode(sourceBytes(), pixels);
    if (decoded.isNull())
        return decoded;
    // Its resolution still says the picture's size in points.
    decoded.setDotsPerMeterX(int(std::lround(decoded.width() / m_imageSize.width() * 72 / 0.0254)));
    decoded.setDotsPerMeterY(int(std::lround(decoded.height() / m_imageSize.height() * 72 / 0.0254)));
    _remember(pixels, decoded);
    return decoded;
}

qint64 CVImageTextAttachment::decodedBytes() const
{
    qint64 bytes = 0;
    for (const auto &entry : m_decoded)
        bytes += entry.second.sizeInBytes();
    return bytes;
}

qint64 CVImageTextAttachment::decodedBudgetPerDocument()
{
    return decodedBudget();
}

void CVImageTextAttachment::setDecodedBudgetPerDocument(qint64 bytes)
{
    // Lowering the budget frees nothing by itself; the next _remember() call applies it. At 0 a
    // document keeps only the decodings of the picture it drew last.
    decodedBudget() = std::max<qint64>(0, bytes);
}

qint64 CVImageTextAttachment::decodedBytesOfDocument(CVDocumentInterface *document)
{
    qint64 bytes = 0;
    for (const Drawn &entry : drawnOrder()) {
        if (entry.document == document)
            bytes += entry.attachment->decodedBytes();
    }
    return bytes;
}

// Records a draw and enforces the budget. A null image means a cached size was reused: nothing is
// added, and the picture only moves to the recent end of the list.
void CVImageTextAttachment::_remember(QSize pixels, const QImage &image) const
{
    if (!image.isNull()) {
        m_decoded.append({pixels, image});
        // A picture is drawn at one size on screen and maybe another on paper.
        while (m_decoded.size() > MaxSizesPerPicture)
            m_decoded.removeFirst();
    }
    CVDocumentInterface *owner = document();
    auto &order = drawnOrder();
    order.remove_if([this](const Drawn &entry) { return entry.attachment == this; });
    order.push_back({owner, this});
    // The least recently drawn pictures of the document give their decodings up first.
    qint64 total = decodedBytesOfDocument(owner);
    for (auto it = order.begin(); total > decodedBudget() && it != order.end();) {
        // Other documents' pictures are passed over, and so is the one being drawn, which may
        // exceed the budget alone. With 128 MiB and three pictures of 60 MiB drawn in turn, the
        // total of 180 drops to 120 by clearing the first, and the loop ends.
        if (it->document != owner || it->attachment == this) {
            ++it;
            continue;
        }
        total -= it->attachment->decodedBytes();
        it->attachment->m_decoded.clear();
        it = order.erase(it);
    }
}

// Const because decodings are a cache that a later draw can fill again. The list entry has to go
// as well, since it points at this object.
void CVImageTextAttachment::discardDecodedImages() const
{
    m_decoded.clear();
    drawnOrder().remove_if([this](const Drawn &entry) { return entry.attachment == this; });
}

void CVImageTextAttachment::setImage(const QImage &image)
{
    // A held image is compared by cache key, which is cheap but treats separate images with equal
    // pixels as different. Otherwise the stored picture is decoded whole and compared by content.
    // A match ends here without notifying the cells.
    if (!m_image.isNull() ? image.cacheKey() == m_image.cacheKey() : (!image.isNull() && image == this->image()))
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
    Probe found = probe(fileWrapper->regularFileContents());
    if (found.points.isEmpty())
        return;
    // The new sizes are in place before the cells are told, because an image cell asks for them
    // while handling the change.
    _setProbeWithoutNotifyingCells(std::move(found));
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
    if (m_imageSize.isEmpty())
        return;
    document->setAttributeReal(QStringLiteral("width"), m_imageSize.width());
    document->setAttributeReal(QStringLiteral("height"), m_imageSize.height());
}

Ref<CVTextAttachment> CVImageTextAttachment::copyWithDocument(CVDocumentInterface *document) const
{
    // The copy shares the image and sizes already found, so nothing is probed again. Cached
    // decodings are not copied; the copy builds its own when drawn.
    auto copy = Ref<CVImageTextAttachment>::adopt(new CVImageTextAttachment(fileWrapper(), externalURL(), document));
    copy->m_image = m_image;
    copy->m_pixelSize = m_pixelSize;
    copy->m_imageSize = m_imageSize;
    copy->m_imagePDF = m_imagePDF;
    copy->setIsExpanded(isExpanded());
    // Uses storedName() and not name(), or a fallback such as the file's name would become a
    // stored one.
    copy->setName(storedName());
    return copy;
}
