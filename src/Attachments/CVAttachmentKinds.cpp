/*
 * Fills two registries and makes no attachment itself. CVAttachmentCell learns which function
 * makes a cell for a class name, and CVTextAttachment learns which function makes an attachment of
 * a kind from a file wrapper, a URL and a document.
 */
#include "Attachments/CVAttachmentKinds.h"

#include "Attachments/CVAddressBookAttachmentCell.h"
#include "Attachments/CVAddressBookTextAttachment.h"
#include "Attachments/CVImageAttachmentCell.h"
#include "Attachments/CVImageTextAttachment.h"
#include "Attachments/CVMovieAttachmentCell.h"
#include "Attachments/CVMovieStillAttachmentCell.h"
#include "Attachments/CVMovieTextAttachment.h"
#include "Attachments/CVURLAttachmentCell.h"
#include "Attachments/CVVariableAttachmentCell.h"

namespace {

// Each cell class gets its own plain function of one common signature, which is what the registry
// takes. The attachment is passed on as a CVTextAttachment, so a class whose constructor wants a
// narrower type does not fit here; CVAudioAttachmentCell registers its own function with a cast
// for that reason.
template <class Cell>
platform::Ref<CVAttachmentCell> makeCell(CVTextAttachment *attachment)
{
    return platform::make<Cell>(attachment);
}

} // namespace

using platform::Ref;

void CVRegisterAttachmentKinds()
{
    // The strings are lookup keys, separate from the C++ names: renaming a class does not change
    // them, and code that asks for a cell by name must use the same spelling.
    CVAttachmentCell::registerCellClass(QStringLiteral("CVImageAttachmentCell"), &makeCell<CVImageAttachmentCell>);
    CVAttachmentCell::registerCellClass(QStringLiteral("CVMovieAttachmentCell"), &makeCell<CVMovieAttachmentCell>);
    CVAttachmentCell::registerCellClass(QStringLiteral("CVMovieStillAttachmentCell"), &makeCell<CVMovieStillAttachmentCell>);
    CVAttachmentCell::registerCellClass(QStringLiteral("CVURLAttachmentCell"), &makeCell<CVURLAttachmentCell>);
    CVAttachmentCell::registerCellClass(QStringLiteral("CVAddressBookAttachmentCell"), &makeCell<CVAddressBookAttachmentCell>);
    CVAttachmentCell::registerCellClass(QStringLiteral("CVVariableAttachmentCell"), &makeCell<CVVariableAttachmentCell>);

    using Kind = CVTextAttachment::Kind;
    CVTextAttachment::registerKind(
        Kind::Image,
        [](const CVTextAttachment::FileWrapperRef &wrapper, const QUrl &url, CVDocumentInterface *document) {
            // What create() returns lives until the end of this statement, so the base-class Ref
            // is built while the object is still held.
            return Ref<CVTextAttachment>(CVImageTextAttachment::create(wrapper, url, document).get());
        },
        &CVImageTextAttachment::isSupportedImageFileType);
    // This kind and the address-book kind pass no file-type test; the image kind does.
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
