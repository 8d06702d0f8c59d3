#pragma once

#include "Model/Attachments/CVTextAttachment.h"

#include <QImage>
#include <QSizeF>

// The kind that shows a picture: an embedded image file, or a link to one.
// The picture is decoded once; its size is in points, rounded up to whole points.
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
    // The picture's size in points (zero without one).
    QSizeF imageSize() const { return m_imageSize; }
    // Replaces the picture and tells the cells; nothing when it is the same.
    void setImage(const QImage &image);
    // Replaces the contents; a wrapper whose bytes make a picture shows it.
    void setFileWrapper(const FileWrapperRef &fileWrapper) override;

    QString attachmentCellClass() const override { return QStringLiteral("CVImageAttachmentCell"); }
    QString name() const override;
    QString xmlCellType() const override { return QStringLiteral("image"); }
    void appendXMLForNonDefaultCellInformation(VFXMLDocument *document) const override;
    platform::Ref<CVTextAttachment> copyWithDocument(CVDocumentInterface *document) const override;

    // The picture a file's bytes make (QuickDraw pictures too), sized in
    // points from its resolution; null when none.
    static QImage imageFromData(const QByteArray &data, QSizeF *sizeInPoints);

protected:
    CVImageTextAttachment(const FileWrapperRef &fileWrapper, const QUrl &externalURL, CVDocumentInterface *document);
    ~CVImageTextAttachment() override;

private:
    void _setImageWithoutNotifyingCells(const QImage &image, QSizeF size);

    QImage m_image;
    QSizeF m_imageSize;
};
