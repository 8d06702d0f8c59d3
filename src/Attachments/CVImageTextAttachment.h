#pragma once

#include "Model/Attachments/CVTextAttachment.h"

#include <QImage>
#include <QSizeF>

#include <list>
#include <memory>

class CVPDFDocument;

// The kind that shows a picture: an embedded image file, or a link to one.
// Its size is in points, rounded up to whole points. A bitmap is read only
// as far as its size at first, then decoded at the size it is drawn
// (imageForPixelSize), and those decodings are kept under a budget per
// document, the least recently drawn going first; the file's own bytes stay
// as they are for saving. A PDF file is a picture too: its first page,
// drawn once for the screen at two pixels a point, and kept as PDF for
// paper; QuickDraw pictures are drawn once by our own reader.
class CVImageTextAttachment : public CVTextAttachment {
public:
    // The file types the kind reads: image extensions Qt decodes and their
    // HFS codes, QuickDraw pictures ("pict", "pct", "'PICT'"), and "'ESPD'".
    static bool isSupportedImageFileType(const QString &fileType);
    // Null when the content makes no picture, or one of no width or height;
    // a URL must be a file URL.
    static platform::Ref<CVImageTextAttachment> create(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                                       CVDocumentInterface *document);

    // The whole picture at its own resolution, decoded afresh for each call
    // (pasteboards, exports): drawing asks imageForPixelSize() instead.
    QImage image() const override;
    // Whether there is a picture to draw.
    bool hasImage() const { return !m_imageSize.isEmpty(); }
    // The picture decoded at most at pixels (never larger than its own
    // size), kept for the next draw at that size; null without a picture.
    QImage imageForPixelSize(QSize pixels) const;
    // Decodings of this picture kept now, in bytes.
    qint64 decodedBytes() const;
    // The budget of kept decodings of each document's pictures (bytes).
    static qint64 decodedBudgetPerDocument();
    static void setDecodedBudgetPerDocument(qint64 bytes);
    // Kept decodings of all pictures of the document, in bytes.
    static qint64 decodedBytesOfDocument(CVDocumentInterface *document);
    // Drops the kept decodings (the picture is hidden).
    void discardDecodedImages() const;
    // The PDF the picture came from; null for other pictures.
    const CVPDFDocument *imagePDF() const { return m_imagePDF.get(); }
    // The picture's size in points (zero without one).
    QSizeF imageSize() const { return m_imageSize; }
    // Replaces the picture and tells the cells; nothing when it is the same.
    void setImage(const QImage &image);
    // Replaces the contents; a wrapper whose bytes make a picture shows it.
    void setFileWrapper(const FileWrapperRef &fileWrapper) override;

    QString attachmentCellClass() const override { return QStringLiteral("CVImageAttachmentCell"); }
    QString name() const override;
    QString xmlCellType() const override;
    void appendXMLForNonDefaultCellInformation(VFXMLDocument *document) const override;
    platform::Ref<CVTextAttachment> copyWithDocument(CVDocumentInterface *document) const override;

    // The picture a file's bytes make (QuickDraw pictures too), sized in
    // points from its resolution (a PDF's from its first page, whose document
    // goes to *pdf); null when none.
    static QImage imageFromData(const QByteArray &data, QSizeF *sizeInPoints,
                                std::shared_ptr<const CVPDFDocument> *pdf = nullptr);

protected:
    CVImageTextAttachment(const FileWrapperRef &fileWrapper, const QUrl &externalURL, CVDocumentInterface *document);
    ~CVImageTextAttachment() override;

private:
    // What the content is, read without decoding a bitmap whole.
    struct Probe {
        QSizeF points;  // zero: no picture
        QSize pixels;   // a bitmap's own size, upright
        QImage drawn;   // a picture drawn once (PDF page, QuickDraw)
        std::shared_ptr<const CVPDFDocument> pdf;
    };
    static Probe probe(const QByteArray &data);
    // A bitmap decoded at most at pixels (upright); its own size when pixels is invalid.
    static QImage decode(const QByteArray &data, QSize pixels);
    struct Drawn;
    static std::list<Drawn> &drawnOrder();
    // The bytes of the picture: the embedded file's, or the linked regular file's.
    QByteArray sourceBytes() const;
    void _setProbeWithoutNotifyingCells(Probe probe);
    void _setImageWithoutNotifyingCells(const QImage &image, QSizeF size,
                                        std::shared_ptr<const CVPDFDocument> pdf = nullptr);
    void _remember(QSize pixels, const QImage &image) const;

    QImage m_image; // a picture given whole (drawn once, or set): never decoded again
    QSize m_pixelSize;
    std::shared_ptr<const CVPDFDocument> m_imagePDF;
    QSizeF m_imageSize;
    mutable QList<std::pair<QSize, QImage>> m_decoded; // by requested size, most recent last
};
