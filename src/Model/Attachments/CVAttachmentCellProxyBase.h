#pragma once

#include "Platform/Text/TextAttachmentCell.h"

#include <memory>

class CVTextAttachment;

// The one cell an attachment gives the text system. The cells that draw live
// above the model; the attachment reaches them only through this, and the
// layer that makes them installs the factory (until then attachments have no
// cell and lay out as nothing).
class CVAttachmentCellProxyBase : public platform::TextAttachmentCell {
public:
    ~CVAttachmentCellProxyBase() override;

    // Not retained; null when the attachment goes away (drops every real cell).
    virtual void setAttachment(CVTextAttachment *attachment) = 0;
    // What the attachment shows changed: every real cell hears it.
    virtual void attachmentChanged() = 0;
    // Drops every real cell; with invalidate, their layout managers lay the text out again from the cell on.
    virtual void discardCellsAndInvalidateLayout(bool invalidate) = 0;

    using Factory = std::unique_ptr<CVAttachmentCellProxyBase> (*)();
    static void setFactory(Factory factory);
    static Factory factory();
};
