/*
 * Reads a PDF held in memory and draws its first page. Reading is put off until load is first
 * needed; load then settles readability and page size for good, and the other methods go through
 * it before using the document. Rendering bounds the wished size first.
 */
#include "Extensions/Views/CVPDFDocument.h"

#include <QBuffer>
#include <QPdfDocument>

#include <cmath>

CVPDFDocument::CVPDFDocument(QByteArray data) : m_data(std::move(data)) {}

CVPDFDocument::~CVPDFDocument() = default;

std::unique_ptr<CVPDFDocument> CVPDFDocument::createWithData(const QByteArray &data)
{
    if (!looksLikePDF(data))
        return nullptr;
    auto document = std::make_unique<CVPDFDocument>(data);
    return document->isReadable() ? std::move(document) : nullptr;
}

bool CVPDFDocument::looksLikePDF(const QByteArray &data)
{
    // Readers accept the header anywhere in the first kilobyte.
    return data.size() <= MaxBytes && data.left(1024).contains("%PDF-");
}

void CVPDFDocument::load() const
{
    if (m_loaded)
        return;
    // Set before the tests, so bytes that failed once are not tried again.
    m_loaded = true;
    if (!looksLikePDF(m_data))
        return;
    m_buffer = std::make_unique<QBuffer>();
    m_buffer->setData(m_data);
    m_buffer->open(QIODevice::ReadOnly);
    m_document = std::make_unique<QPdfDocument>();
    // A buffer holds all its bytes, so the document is read before load returns.
    m_document->load(m_buffer.get());
    const QSizeF size = m_document->status() == QPdfDocument::Status::Ready && m_document->pageCount() >= 1
                            ? m_document->pagePointSize(0)
                            : QSizeF();
    // Phrased as what must hold, so the invalid default size and a NaN side both fail.
    if (!(size.width() > 0 && size.height() > 0 && size.width() <= MaxPageSide && size.height() <= MaxPageSide)) {
        // The reader goes before the buffer it reads from.
        m_document.reset();
        m_buffer.reset();
        return;
    }
    m_pageSize = size;
    m_readable = true;
}

bool CVPDFDocument::isReadable() const
{
    load();
    return m_readable;
}

QSizeF CVPDFDocument::pageSize() const
{
    load();
    return m_pageSize;
}

// First the longer side is bounded, then the area. 16384 x 16384 gets scale 0.5, still twice the
// pixels allowed, so the scale shrinks by the root of one half to about 0.354: 5792 x 5792.
QSize CVPDFDocument::boundedRenderSize(QSize pixels)
{
    if (pixels.isEmpty())
        return QSize();
    double scale = 1;
    const int side = std::max(pixels.width(), pixels.height());
    if (side > MaxRenderSide)
        scale = double(MaxRenderSide) / side;
    const double area = double(pixels.width()) * pixels.height() * scale * scale;
    if (area > double(MaxRenderPixels))
        scale *= std::sqrt(double(MaxRenderPixels) / area);
    // At least one pixel a side: 100000 x 1 becomes 8192 x 1, not an empty size.
    return QSize(std::max(1, int(pixels.width() * scale)), std::max(1, int(pixels.height() * scale)));
}

QImage CVPDFDocument::renderFirstPage(QSize pixels) const
{
    const QSize size = boundedRenderSize(pixels);
    if (size.isEmpty() || !isReadable())
        return QImage();
    return m_document->render(0, size);
}
