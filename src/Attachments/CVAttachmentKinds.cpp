#include "Attachments/CVAttachmentKinds.h"

#include "Attachments/CVAddressBookTextAttachment.h"
#include "Attachments/CVImageTextAttachment.h"
#include "Attachments/CVMovieTextAttachment.h"

using platform::Ref;

void CVRegisterAttachmentKinds()
{
    using Kind = CVTextAttachment::Kind;
    CVTextAttachment::registerKind(
        Kind::Image,
        [](const CVTextAttachment::FileWrapperRef &wrapper, const QUrl &url, CVDocumentInterface *document) {
            return Ref<CVTextAttachment>(CVImageTextAttachment::create(wrapper, url, document).get());
        },
        &CVImageTextAttachment::isSupportedImageFileType);
    CVTextAttachment::registerKind(
        Kind::Movie, [](const CVTextAttachment::FileWrapperRef &wrapper, const QUrl &url, CVDocumentInterface *document) {
            return Ref<CVTextAttachment>(CVMovieTextAttachment::create(wrapper, url, document).get());
        });
    CVTextAttachment::registerKind(
        Kind::AddressBook,
        [](const CVTextAttachment::FileWrapperRef &wrapper, const QUrl &url, CVDocumentInterface *document) {
            return Ref<CVTextAttachment>(CVAddressBookTextAttachment::create(wrapper, url, document).get());
        });
}
