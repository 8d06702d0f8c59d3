/*
 * Plain attachment for a link or an embedded file: the factory refuses content with neither, the
 * name falls back to what the attachment holds, and copying goes through the same factory.
 */
#include "Model/Attachments/CVURLTextAttachment.h"

#include "Extensions/URLExtensions.h"
#include "Platform/Foundation/FileWrapper.h"

#include <QFileInfo>

using platform::Ref;

Ref<CVURLTextAttachment> CVURLTextAttachment::create(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                                     CVDocumentInterface *document)
{
    // An invalid URL counts as no link and is passed on as an empty one, so name() then falls
    // through to the file wrapper.
    const bool linked = externalURL.isValid() && !externalURL.isEmpty();
    if (!fileWrapper && !linked)
        return {};
    return Ref<CVURLTextAttachment>::adopt(new CVURLTextAttachment(fileWrapper, linked ? externalURL : QUrl(), document));
}

CVURLTextAttachment::CVURLTextAttachment(const FileWrapperRef &fileWrapper, const QUrl &externalURL,
                                         CVDocumentInterface *document)
    : CVTextAttachment(fileWrapper, externalURL, document)
{
}

CVURLTextAttachment::~CVURLTextAttachment() = default;

QString CVURLTextAttachment::name() const
{
    if (!storedName().isEmpty())
        return storedName();
    if (!externalURL().isEmpty())
        return ext::prettyTitle(externalURL());
    // Only the last suffix is dropped: "archive.tar.gz" gives "archive.tar".
    if (Ref<platform::FileWrapper> wrapper = fileWrapper())
        return QFileInfo(wrapper->preferredFilename()).completeBaseName();
    return QString();
}

Ref<CVTextAttachment> CVURLTextAttachment::copyWithDocument(CVDocumentInterface *document) const
{
    Ref<CVURLTextAttachment> copy = create(fileWrapper(), externalURL(), document);
    if (!copy)
        return {};
    copy->setIsExpanded(isExpanded());
    // Uses storedName() rather than name(), so a title derived from the URL or file does not
    // become an explicit name in the copy.
    copy->setName(storedName());
    return copy;
}
