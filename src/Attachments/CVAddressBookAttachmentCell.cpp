#include "Attachments/CVAddressBookAttachmentCell.h"

#include "Attachments/CVAddressBookTextAttachment.h"
#include "Platform/AppKit/Alert.h"
#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Localization.h"

#include <QPointer>
#include <QWidget>

using platform::tr;

CVAddressBookAttachmentCell::CVAddressBookAttachmentCell(CVTextAttachment *attachment) : CVAttachmentCell(attachment)
{
    attachmentChanged();
}

CVAddressBookAttachmentCell::~CVAddressBookAttachmentCell() = default;

void CVAddressBookAttachmentCell::attachmentChanged()
{
    CVAttachmentCell::attachmentChanged();
    if (!attachment())
        return;
    if (platform::Ref<platform::FileWrapper> wrapper = attachment()->fileWrapper(); wrapper && !wrapper->icon().isNull())
        setThumbnailFromOriginalImage(wrapper->icon());
}

void CVAddressBookAttachmentCell::activateInViewLayoutManager(QWidget *view, platform::LayoutManager *layoutManager)
{
    auto *contact = dynamic_cast<CVAddressBookTextAttachment *>(attachment());
    if (!contact || contact->isDefinedInAddressBook()) {
        CVAttachmentCell::activateInViewLayoutManager(view, layoutManager);
        return;
    }
    platform::Alert alert(tr("The contact \"%1\" is not present in your Address Book.").arg(contact->name()),
                          tr("Viewing this attachment will cause the contact to be added to your address book."),
                          tr("Add & View"), tr("Cancel"));
    platform::Ref<CVAddressBookAttachmentCell> self(this);
    QPointer<QWidget> keptView(view);
    alert.beginSheetModalForWindow(view ? view->window() : nullptr, [self, keptView, layoutManager](int returnCode) {
        self->_addAddressSheetDidEnd(returnCode, keptView.data(), layoutManager);
    });
}

void CVAddressBookAttachmentCell::_addAddressSheetDidEnd(int returnCode, QWidget *view, platform::LayoutManager *layoutManager)
{
    auto *contact = dynamic_cast<CVAddressBookTextAttachment *>(attachment());
    if (returnCode != platform::Alert::DefaultReturn || !contact)
        return;
    if (contact->addToAddressBook()) {
        activateInViewLayoutManager(view, layoutManager);
        return;
    }
    platform::Alert failure(tr("The contact \"%1\" could not be added to your Address Book.").arg(contact->name()),
                            tr("This may not be a valid address card or there may be problems with your address book. "
                               "Check that the Address Book application is working correctly."),
                            tr("OK"));
    failure.beginSheetModalForWindow(view ? view->window() : nullptr, [](int) {});
}
