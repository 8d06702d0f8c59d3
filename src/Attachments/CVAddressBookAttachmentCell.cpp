/*
 * Shows a contact attachment with its file's icon and opens its card in a desktop application.
 * Activation goes straight to _openCard for a contact the address book already has; otherwise a
 * sheet asks first, and _addAddressSheetDidEnd carries on from the answer. _openCard writes the
 * card to a temporary file and hands it to the first application found for it. Failures to add or
 * open the contact are shown through _report.
 */
#include "Attachments/CVAddressBookAttachmentCell.h"

#include "Attachments/CVAddressBook.h"
#include "Attachments/CVAddressBookTextAttachment.h"
#include "Attachments/CVLaunchServices.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Localization.h"

#include <QPointer>
#include <QWidget>

using platform::tr;

CVAddressBookAttachmentCell::CVAddressBookAttachmentCell(CVTextAttachment *attachment) : CVAttachmentCell(attachment)
{
    // Takes the icon of the attachment given here; in a constructor this call runs this class's
    // version, not a subclass's.
    attachmentChanged();
}

CVAddressBookAttachmentCell::~CVAddressBookAttachmentCell() = default;

void CVAddressBookAttachmentCell::attachmentChanged()
{
    CVAttachmentCell::attachmentChanged();
    if (!attachment())
        return;
    // Without a wrapper or with a null icon, the thumbnail stays as the base class left it.
    if (platform::Ref<platform::FileWrapper> wrapper = attachment()->fileWrapper(); wrapper && !wrapper->icon().isNull())
        setThumbnailFromOriginalImage(wrapper->icon());
}

void CVAddressBookAttachmentCell::activateInViewLayoutManager(QWidget *view, platform::LayoutManager *layoutManager)
{
    // An attachment of another type, or none, gets the base class's behaviour.
    auto *contact = dynamic_cast<CVAddressBookTextAttachment *>(attachment());
    if (!contact) {
        CVAttachmentCell::activateInViewLayoutManager(view, layoutManager);
        return;
    }
    if (contact->isDefinedInAddressBook()) {
        _openCard(view);
        return;
    }
    platform::Alert alert(tr("The contact \"%1\" is not present in your Address Book.").arg(contact->name()),
                          tr("Viewing this attachment will cause the contact to be added to your address book."),
                          tr("Add & View"), tr("Cancel"));
    // The callback may run after this method has returned: its reference keeps the cell alive
    // until then, and the guarded pointer turns null if the view is destroyed meanwhile.
    platform::Ref<CVAddressBookAttachmentCell> self(this);
    QPointer<QWidget> keptView(view);
    alert.beginSheetModalForWindow(view ? view->window() : nullptr, [self, keptView, layoutManager](int returnCode) {
        self->_addAddressSheetDidEnd(returnCode, keptView.data(), layoutManager);
    });
}

void CVAddressBookAttachmentCell::_addAddressSheetDidEnd(int returnCode, QWidget *view, platform::LayoutManager *)
{
    // Looked up again rather than captured, as the cell's attachment may have changed while the
    // sheet was open.
    auto *contact = dynamic_cast<CVAddressBookTextAttachment *>(attachment());
    if (returnCode != platform::Alert::DefaultReturn || !contact)
        return;
    // Without an address book of our own, the desktop's contacts program is
    // the address book: it adds the card it is handed.
    if (CVAddressBook::sharedAddressBook() && !contact->addToAddressBook()) {
        _report(view, tr("The contact \"%1\" could not be added to your Address Book.").arg(contact->name()),
                tr("This may not be a valid address card or there may be problems with your address book."));
        return;
    }
    _openCard(view);
}

void CVAddressBookAttachmentCell::_openCard(QWidget *view)
{
    auto *contact = dynamic_cast<CVAddressBookTextAttachment *>(attachment());
    if (!contact)
        return;
    QString error;
    // An empty path means the card could not be written; error then holds the reason shown to the
    // user.
    const QString path = contact->writeTemporaryFileOwner(nullptr, &error);
    if (path.isEmpty()) {
        _report(view, tr("The contact \"%1\" could not be opened.").arg(contact->name()),
                tr("Its card could not be written to a temporary file: %1").arg(error));
        return;
    }
    const QUrl card = QUrl::fromLocalFile(path);
    // No answer and an empty list are treated alike, so first() below has an element to return.
    const QList<QUrl> applications = PXCopyApplicationURLsForItemURL(card).value_or(QList<QUrl>());
    if (applications.isEmpty()) {
        _report(view, tr("No application is set up to open contact cards."),
                tr("Install a contacts application, or choose one for contact cards (text/vcard) in your desktop's "
                   "settings, then open the contact again."));
        return;
    }
    if (!PXOpenItemURLWithApplicationURL(card, applications.first())) {
        // The name is only for the message; without application info it comes from a
        // default-constructed one.
        const QString name = PXCopyApplicationInfoForURL(applications.first()).value_or(PXApplicationInfo()).name;
        _report(view, tr("The contact \"%1\" could not be opened.").arg(contact->name()),
                tr("The application for contact cards (%1) did not start.").arg(name));
    }
}

void CVAddressBookAttachmentCell::_report(QWidget *view, const QString &title, const QString &message)
{
    platform::Alert failure(title, message, tr("OK"));
    // The view may be gone by the time a sheet is answered; window is then null and the alert runs
    // modally without one.
    QWidget *window = view ? view->window() : nullptr;
    // A sheet cannot carry a sheet of its own: a window-modal window gets an application-modal panel.
    if (window && window->windowModality() != Qt::WindowModal)
        failure.beginSheetModalForWindow(window, [](int) {});
    else
        failure.runModal(window);
}
