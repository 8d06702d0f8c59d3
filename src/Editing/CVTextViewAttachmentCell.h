#pragma once

#include <QRectF>

class CVTextView;
class QMenu;
class QMouseEvent;

namespace platform {
class LayoutManager;
}

// What the system's text views ask of an attachment's cell (the attachment
// kinds' cells implement it besides platform::TextAttachmentCell). The layout
// manager picks the real cell of a cell shared by several layout managers.
class CVTextViewAttachmentCell {
public:
    virtual ~CVTextViewAttachmentCell();
    // 1 screen, 2 screen with tags, 3 print.
    virtual int attachmentCellStyleForLayoutManager(platform::LayoutManager *layoutManager) const = 0;
    // Edits the attachment's name in view over frame (points).
    virtual void startEditingInViewCellFrameLayoutManager(CVTextView *view, const QRectF &frame,
                                                          platform::LayoutManager *layoutManager) = 0;
    // Opens the attachment.
    virtual void activateInViewLayoutManager(CVTextView *view, platform::LayoutManager *layoutManager) = 0;
    // The cell's own context menu, or null (caller owns it).
    virtual QMenu *menuForEventInRectOfViewLayoutManager(const QMouseEvent *event, const QRectF &frame,
                                                         CVTextView *view, platform::LayoutManager *layoutManager);
};
