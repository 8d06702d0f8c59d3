#pragma once

#include "Extensions/Views/CVHover.h"
#include "Platform/Foundation/Range.h"

#include <QPointF>
#include <QRectF>

class CVTextAttachment;
class QMenu;
class QWidget;

namespace platform {
struct Event;
class LayoutManager;
} // namespace platform

// What text cells and views ask of the system's attachment cells beyond
// measuring, drawing and the layout notices (platform::TextAttachmentCell).
// Both the proxy the text system holds and the real cells answer it; every
// call names the layout manager asking, which picks the real cell.
class CVAttachmentCellProtocol {
public:
    virtual ~CVAttachmentCellProtocol();

    // Edits the attachment's name over frame of view (points of the view).
    virtual void startEditingInViewCellFrameLayoutManager(QWidget *view, QRectF frame,
                                                          platform::LayoutManager *layoutManager);
    // Opens the attachment.
    virtual void activateInViewLayoutManager(QWidget *view, platform::LayoutManager *layoutManager);
    // A CVAttachmentCellStyle.
    virtual int attachmentCellStyleForLayoutManager(platform::LayoutManager *layoutManager);
    // A menu parented to view that deletes itself when closed; null for none.
    virtual QMenu *menuForEventInRectOfViewLayoutManager(const platform::Event &event, QRectF frame, QWidget *view,
                                                         platform::LayoutManager *layoutManager);
    // Whether the cell handled the press.
    virtual bool trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(
        const platform::Event &event, QRectF frame, QWidget *view, qsizetype characterIndex, bool untilMouseUp,
        platform::LayoutManager *layoutManager);
    virtual platform::Ref<CVHover> createHoverForPointInRectOfViewLayoutManager(QPointF point, QRectF frame,
                                                                                 QWidget *view,
                                                                                 platform::LayoutManager *layoutManager);
    // The attachment's index in that layout manager's text; NotFound while not displayed there.
    virtual qsizetype characterIndexInLayoutManager(platform::LayoutManager *layoutManager) = 0;
    virtual void attachmentChanged() {}
    virtual CVTextAttachment *attachment() const { return nullptr; }
};
