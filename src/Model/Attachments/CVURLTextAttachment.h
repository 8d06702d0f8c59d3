#pragma once

#include "Model/Attachments/CVTextAttachment.h"

// The kind that takes any file or URL the other kinds refuse: an embedded
// file of any type, or a link to a file or web address.
class CVURLTextAttachment : public CVTextAttachment {
public:
    // Accepts everything; null only without both a wrapper and a URL.
    static platform::Ref<CVURLTextAttachment> create(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                                     CVDocumentInterface *document);

    // The stored name, else one taken from the URL or the file's name.
    QString name() const override;
    QString xmlCellType() const override { return QStringLiteral("link"); }
    QString attachmentCellClass() const override { return QStringLiteral("CVURLAttachmentCell"); }
    platform::Ref<CVTextAttachment> copyWithDocument(CVDocumentInterface *document) const override;

protected:
    CVURLTextAttachment(const FileWrapperRef &fileWrapper, const QUrl &externalURL, CVDocumentInterface *document);
    ~CVURLTextAttachment() override;
};
