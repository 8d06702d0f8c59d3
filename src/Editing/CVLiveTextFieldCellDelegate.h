#pragma once

#include "Platform/Foundation/Range.h"

#include <QString>

class CVLiveTextFieldCell;
class QWidget;

namespace platform {
class TextAttachment;
class TextAttachmentCell;
class TextContainer;
class LayoutManager;
} // namespace platform

// What a live text cell asks of its delegate (a row, a table column, the
// printing view). Every answer has a default; capabilities() says which of
// the optional ones the delegate gives, asked once when it becomes the delegate.
class CVLiveTextFieldCellDelegate {
public:
    enum Capability : unsigned {
        AttachmentCellClassForAttachment = 1u << 0,
        LayoutManagerDidInvalidateLayout = 1u << 1,
        DidCompleteLayoutForTextContainer = 1u << 2,
        ShouldDrawAttachmentHighlighted = 1u << 3,
        AttachmentStoppedEditing = 1u << 4,
        AttachmentCellStyleForCell = 1u << 5,
        DoCommandWithAttachmentCell = 1u << 6,
    };

    virtual ~CVLiveTextFieldCellDelegate();
    virtual unsigned capabilities() const { return 0; }

    // The attachment-cell kind a text shows its attachments in (empty: the attachment's own).
    virtual QString cellAttachmentCellClassForAttachment(CVLiveTextFieldCell *, platform::TextAttachment *) { return {}; }
    virtual void cellLayoutManagerDidInvalidateLayout(CVLiveTextFieldCell *, platform::LayoutManager *) {}
    virtual void cellDidCompleteLayoutForTextContainerAtEnd(CVLiveTextFieldCell *, platform::TextContainer *, bool) {}
    virtual bool cellShouldDrawAttachmentHighlightedInView(CVLiveTextFieldCell *, platform::TextAttachmentCell *,
                                                           QWidget *)
    {
        return false;
    }
    virtual void cellAttachmentStoppedEditingCharacterIndex(CVLiveTextFieldCell *, platform::TextAttachmentCell *,
                                                            qsizetype)
    {
    }
    // 1 screen, 2 screen with tags, 3 print.
    virtual int cellAttachmentCellStyleForCell(CVLiveTextFieldCell *, platform::TextAttachmentCell *) { return 1; }
    virtual bool cellDoCommandWithAttachmentCell(CVLiveTextFieldCell *, const QString &, platform::TextAttachmentCell *)
    {
        return false;
    }
    // Asked (always) when the cell has no text at all.
    virtual double defaultLineHeightForCell(CVLiveTextFieldCell *) { return 12; }
};
