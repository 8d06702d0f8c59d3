#pragma once

#include "Model/Attachments/CVTextAttachment.h"

#include <QImage>
#include <QSizeF>

#include <memory>

class CVPDFDocument;

// The kind that shows a picture: an embedded image file, or a link to one.
// The picture is decoded once; its size is in points, rounded up to whole points.
// A PDF file is a picture too: its first page, drawn once for the screen at
// two pixels a point, and kept as PDF for paper.
class CVImageTextAttachment : public CVTextAttachment {
public:
    // The file types the kind reads: image extensions Qt decodes and their
    // HFS codes, QuickDraw pictures ("pict", "pct", "'PICT'"), and "'ESPD'".
    static bool isSupportedImageFileType(const QString &fileType);
    // Null when the content makes no picture, or one of no width or height;
    // a URL must be a file URL.
    static platform::Ref<CVImageTextAttachment> create(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                                       CVDocumentInterface *document);

    QImage image() const override { return m_image; }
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
    void _setImageWithoutNotifyingCells(const QImage &image, QSizeF size,
                                        std::shared_ptr<const CVPDFDocument> pdf = nullptr);

    QImage m_image;
    std::shared_ptr<const CVPDFDocument> m_imagePDF;
    QSizeF m_imageSize;
};
