#pragma once

#include "Attachments/CVAttachmentCell.h"

// The tag of a contact: its picture as the icon; opening a contact the
// address book lacks asks to add it first.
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
};
