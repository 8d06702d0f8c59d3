#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

class CVAttachmentCell;
class QImage;
class QWidget;

namespace platform {
struct Event;
}

// What attachment cells need of the views they are shown in (outline views
// and text views, which live above this library). The editing layer installs
// the answers; without them cells still draw, and interaction takes the
// plain widget defaults.
class CVAttachmentCellViewServices {
public:
    virtual ~CVAttachmentCellViewServices();

    // The installed services, else defaults.
    static CVAttachmentCellViewServices *shared();
    // Not owned; null restores the defaults.
    static void setShared(CVAttachmentCellViewServices *services);

    // After a press: 0 when the mouse went up inside the box of halfSize around
    // it, else nonzero with the offset moved (view points).
    virtual int trackMouseDownUntilMouseMovesOffset(QWidget *view, const platform::Event &event, QSizeF halfSize,
                                                    QPointF *offset);
    // The outline view that is view or holds it (null outside one).
    virtual QWidget *containingOutlineView(QWidget *view);
    virtual bool canChangeOutlineContent(QWidget *outlineView);
    // Clears the outline view's row selection.
    virtual void selectNoRow(QWidget *outlineView);
    // A rectangle of view's points as widget pixels of view (placing the name editor).
    virtual QRectF widgetRectForViewRect(QWidget *view, QRectF rect);
    // Drags the cell's attachment out of view (a file: embedded contents or
    // the linked file), showing image over frame grabbed at grabPoint (view
    // points); answers the operation the drop took.
    virtual unsigned dragAttachmentCell(QWidget *view, CVAttachmentCell *cell, const QImage &image, QRectF frame,
                                        QPointF grabPoint);
    // Derives the window's hover again from the mouse.
    virtual void updateHover() {}
};
