#pragma once

#include "Attachments/CVAttachmentCell.h"

// The tag of a contact: its picture as the icon. Opening it hands the
// contact's vCard, written to a private temporary file, to the desktop's
// program for contact cards (text/vcard); a contact the address book lacks
// asks first, since that program may take the card into the user's
// contacts.
class CVAddressBookAttachmentCell : public CVAttachmentCell {
public:
    explicit CVAddressBookAttachmentCell(CVTextAttachment *attachment);

    void attachmentChanged() override;
    bool isNameEditable() override { return false; }
    bool canExpand() const override { return false; }
    void activateInViewLayoutManager(QWidget *view, platform::LayoutManager *layoutManager) override;

protected:
    ~CVAddressBookAttachmentCell() override;

private:
    void _addAddressSheetDidEnd(int returnCode, QWidget *view, platform::LayoutManager *layoutManager);
    void _openCard(QWidget *view);
    void _report(QWidget *view, const QString &title, const QString &message);
};
