#pragma once

#include "Attachments/CVAttachmentCell.h"

// A document variable's placeholder: it shows the variable's text as a tag or
// as text, and nothing about it opens, expands or is renamed.
class CVVariableAttachmentCell : public CVAttachmentCell {
public:
    explicit CVVariableAttachmentCell(CVTextAttachment *attachment) : CVAttachmentCell(attachment) {}

    bool canExpand() const override { return false; }
    bool canActivate() const override { return false; }
    bool isNameEditable() override { return false; }
};
