#pragma once

#include "Editing/CVHover.h"
#include "Platform/Foundation/Range.h"

#include <QPointF>
#include <QRectF>

class QMenu;
class QWidget;

namespace platform {
struct Event;
class LayoutManager;
} // namespace platform

// What the text cells and views ask of the system's attachment cells, beyond
// measuring and drawing (platform::TextAttachmentCell). An attachment cell
// may be shown by several layout managers; every call names the one asking.
class CVAttachmentCell {
public:
    virtual ~CVAttachmentCell();

    // The index of the cell's attachment in that layout manager's text, or NotFound.
    virtual qsizetype characterIndexInLayoutManager(platform::LayoutManager *layoutManager) = 0;
    // 1 screen, 2 screen with tags, 3 print.
    virtual int attachmentCellStyleForLayoutManager(platform::LayoutManager *) { return 1; }
    virtual QMenu *menuForEventInRectOfViewLayoutManager(const platform::Event &, QRectF, QWidget *,
                                                         platform::LayoutManager *)
    {
        return nullptr;
    }
    // Whether the cell handled the click.
    virtual bool trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(const platform::Event &, QRectF,
                                                                                  QWidget *, qsizetype, bool,
                                                                                  platform::LayoutManager *)
    {
        return false;
    }
    virtual platform::Ref<CVHover> createHoverForPointInRectOfViewLayoutManager(QPointF, QRectF, QWidget *,
                                                                                 platform::LayoutManager *)
    {
        return nullptr;
    }
};
