#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"

CVOutlineViewDatasourceProtocol::~CVOutlineViewDatasourceProtocol() = default;

bool CVOutlineViewDatasourceProtocol::outlineViewTextViewDoCommandBySelector(CVOutlineView *, platform::TextView *,
                                                                             const QString &)
{
    return false;
}

bool CVOutlineViewDatasourceProtocol::outlineViewValidateAction(CVOutlineView *, const QString &)
{
    return true;
}

void CVOutlineViewDatasourceProtocol::outlineViewTextSelectionChanged(CVOutlineView *, const platform::Notification &) {}

CVOutlineViewDatasourceProtocol::ItemList CVOutlineViewDatasourceProtocol::outlineViewShouldDragItems(CVOutlineView *,
                                                                                                    const ItemList &items)
{
    return items;
}

void CVOutlineViewDatasourceProtocol::outlineViewWillDisplay(CVOutlineView *) {}
void CVOutlineViewDatasourceProtocol::outlineViewDraggingEntered(CVOutlineView *, platform::DraggingInfo *) {}
void CVOutlineViewDatasourceProtocol::outlineViewDraggingExited(CVOutlineView *, platform::DraggingInfo *) {}
void CVOutlineViewDatasourceProtocol::outlineViewDraggingPerformed(CVOutlineView *, platform::DraggingInfo *) {}
void CVOutlineViewDatasourceProtocol::toggleEditingNote(CVOutlineView *) {}

bool CVOutlineViewDatasourceProtocol::outlineViewShouldInvokeHoverActionForItem(CVOutlineView *, Item *)
{
    return true;
}
