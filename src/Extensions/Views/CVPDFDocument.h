#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <memory>

class QBuffer;
class QPdfDocument;

// A PDF picture: its bytes, read on first need, and its first page drawn
// into pixels. Sizes are bounded so that a hostile file cannot make the
// reader allocate without limit: files of at most MaxBytes, first pages of
// at most MaxPageSide points a side, renderings of at most MaxRenderSide
// pixels a side and MaxRenderPixels pixels (scaled down to fit).
class CVPDFDocument {
public:
    static constexpr qint64 MaxBytes = qint64(64) * 1024 * 1024;
    static constexpr double MaxPageSide = 14400; // the largest page PDF allows
    static constexpr int MaxRenderSide = 8192;
    static constexpr qint64 MaxRenderPixels = qint64(32) * 1024 * 1024;

    explicit CVPDFDocument(QByteArray data);
    ~CVPDFDocument();
    CVPDFDocument(const CVPDFDocument &) = delete;
    CVPDFDocument &operator=(const CVPDFDocument &) = delete;

    // A document whose first page reads, else null.
    static std::unique_ptr<CVPDFDocument> createWithData(const QByteArray &data);
    // Whether the bytes begin like a PDF file (a cheap test before reading).
    static bool looksLikePDF(const QByteArray &data);

    const QByteArray &data() const { return m_data; }
    bool isReadable() const;
    // The first page's size in points; empty when unreadable.
    QSizeF pageSize() const;
    // The first page drawn upright into an image of (about) pixels, on a
    // transparent ground; null when unreadable or pixels is empty.
    QImage renderFirstPage(QSize pixels) const;
    // The size renderFirstPage really makes for a wish.
    static QSize boundedRenderSize(QSize pixels);

private:
    void load() const;

    QByteArray m_data;
    // The reader keeps reading pages from its device: the buffer lives as long.
    mutable std::unique_ptr<QBuffer> m_buffer;
    mutable std::unique_ptr<QPdfDocument> m_document;
    mutable bool m_loaded = false;
    mutable bool m_readable = false;
    mutable QSizeF m_pageSize;
};
