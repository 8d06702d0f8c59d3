/*
 * Supplies the answers a data source gives for messages it does not override. Some simply let the
 * view carry on, by allowing the action or passing the items through, and the notifications do
 * nothing. Two are worked out from required messages instead: an item's parent from its path, and
 * the heading string from the styled heading. A subclass that knows either more directly can
 * override it, as long as the results agree.
 */
#include "Interface/Outline/CVOutlineViewDatasourceProtocol.h"
#include "Platform/Text/AttributedString.h"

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
    // Handing the list back unchanged lets the whole drag go ahead.
    return items;
}

// Reads the parent off the path, whose last entry is the item itself. For a path A, B, C the size
// is 3 and entry 1, B, is the parent of C. A path holding only A has no earlier entry, so the
// displayed root is returned. The displayed root (empty path) and items outside it (no path) both
// give null.
CVOutlineViewDatasourceProtocol::Item *CVOutlineViewDatasourceProtocol::outlineViewParentOfItem(CVOutlineView *view,
                                                                                              Item *item)
{
    const ItemPath path = outlineViewPathToItem(view, item);
    if (!path || path->isEmpty())
        return nullptr;
    return path->size() == 1 ? rootItemForOutlineView(view) : path->at(path->size() - 2);
}

int CVOutlineViewDatasourceProtocol::outlineViewIndexOfItemInParent(CVOutlineView *, Item *)
{
    return -1;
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

// Builds the full styled heading only to take its characters, so its cost is that of
// outlineViewHeadingForItem(). No heading gives a null string, which isNull() tells apart from a
// heading that is merely empty.
QString CVOutlineViewDatasourceProtocol::outlineViewHeadingStringForItem(CVOutlineView *view, Item *item)
{
    const std::optional<platform::AttributedString> heading = outlineViewHeadingForItem(view, item);
    return heading ? heading->string() : QString();
}
