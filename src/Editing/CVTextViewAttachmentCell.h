#pragma once

#include <QRectF>

class CVTextView;

namespace platform {
class LayoutManager;
}

// What the system's text views ask of an attachment's cell beyond
// CVAttachmentCell: editing its name and opening it. The layout manager picks
// the real cell of a cell shared by several layout managers.
class CVTextViewAttachmentCell {
public:
    virtual ~CVTextViewAttachmentCell();
    // Edits the attachment's name in view over frame (points).
    virtual void startEditingInViewCellFrameLayoutManager(CVTextView *view, const QRectF &frame,
                                                          platform::LayoutManager *layoutManager) = 0;
    // Opens the attachment.
    virtual void activateInViewLayoutManager(CVTextView *view, platform::LayoutManager *layoutManager) = 0;
};
