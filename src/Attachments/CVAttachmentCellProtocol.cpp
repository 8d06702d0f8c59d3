/*
 * Supplies neutral answers for cells that do not override the protocol: nothing is edited or
 * opened, no menu or hover is offered, and a press is reported as not handled, so callers need no
 * special case.
 */
#include "Attachments/CVAttachmentCellProtocol.h"

#include "Attachments/CVAttachmentCellLayoutManager.h"

// Both destructors are defined out of line, which on ABIs with key functions places each class's
// vtable here alone.
CVAttachmentCellProtocol::~CVAttachmentCellProtocol() = default;
CVAttachmentCellLayoutManager::~CVAttachmentCellLayoutManager() = default;

void CVAttachmentCellProtocol::startEditingInViewCellFrameLayoutManager(QWidget *, QRectF, platform::LayoutManager *) {}

void CVAttachmentCellProtocol::activateInViewLayoutManager(QWidget *, platform::LayoutManager *) {}

int CVAttachmentCellProtocol::attachmentCellStyleForLayoutManager(platform::LayoutManager *)
{
    // A fixed style, whichever layout manager asks.
    return 1;
}

QMenu *CVAttachmentCellProtocol::menuForEventInRectOfViewLayoutManager(const platform::Event &, QRectF, QWidget *,
                                                                      platform::LayoutManager *)
{
    return nullptr;
}

bool CVAttachmentCellProtocol::trackMouseInRectOfViewAtCharacterIndexUntilMouseUpLayoutManager(
    const platform::Event &, QRectF, QWidget *, qsizetype, bool, platform::LayoutManager *)
{
    return false;
}

platform::Ref<CVHover> CVAttachmentCellProtocol::createHoverForPointInRectOfViewLayoutManager(QPointF, QRectF,
                                                                                              QWidget *,
                                                                                              platform::LayoutManager *)
{
    return nullptr;
}
