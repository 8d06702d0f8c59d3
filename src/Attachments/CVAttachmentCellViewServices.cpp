/*
 * Answers what attachment cells ask of their views through one process-wide pointer: shared()
 * returns the installed object, or a built-in instance of this class while the pointer is null.
 * The default answers use the view helpers when a view is given and are otherwise fixed values or
 * nothing.
 */
#include "Attachments/CVAttachmentCellViewServices.h"

#include "Extensions/Views/MouseTracking.h"
#include "Extensions/Views/ViewExtensions.h"

#include <QWidget>

namespace {
CVAttachmentCellViewServices *s_services = nullptr;
}

CVAttachmentCellViewServices::~CVAttachmentCellViewServices()
{
    // Only the installed object clears the pointer. Destroying another instance, the built-in one
    // included, leaves the installed one in place.
    if (s_services == this)
        s_services = nullptr;
}

CVAttachmentCellViewServices *CVAttachmentCellViewServices::shared()
{
    static CVAttachmentCellViewServices defaults;
    return s_services ? s_services : &defaults;
}

void CVAttachmentCellViewServices::setShared(CVAttachmentCellViewServices *services)
{
    s_services = services;
}

int CVAttachmentCellViewServices::trackMouseDownUntilMouseMovesOffset(QWidget *view, const platform::Event &event,
                                                                      QSizeF halfSize, QPointF *offset)
{
    // Without a view the press counts as released in place (0), and offset is not written.
    return view ? ext::trackMouseDownUntilMouseMovesOffset(view, event, halfSize, offset) : 0;
}

QWidget *CVAttachmentCellViewServices::containingOutlineView(QWidget *view)
{
    return view ? ext::containingOutlineView(view) : nullptr;
}

bool CVAttachmentCellViewServices::canChangeOutlineContent(QWidget *)
{
    return true;
}

void CVAttachmentCellViewServices::selectNoRow(QWidget *) {}

QRectF CVAttachmentCellViewServices::widgetRectForViewRect(QWidget *, QRectF rect)
{
    return rect;
}

unsigned CVAttachmentCellViewServices::dragAttachmentCell(QWidget *, CVAttachmentCell *, const QImage &, QRectF,
                                                          QPointF)
{
    // No drag takes place, so no operation is reported.
    return 0;
}
