/*
 * Fills the two sorting menus and carries out their commands on the window's outline. The items
 * carry a column as represented object and a sort order as tag, and the handlers that use them
 * first check the column against the live outline and beep if it is gone. Keep Sorted changes a
 * column's lasting order, while Sort Once rearranges rows a single time. The filling step also
 * settles whether Postpone and Clear are enabled, and validation later reads that back from the
 * items.
 */
#include "Interface/CVWindowController.h"

#include "Interface/CVOutlineMenus.h"

#include "Interface/Outline/CVHeaderView.h"
#include "Interface/Outline/CVOutlineView.h"
#include "Interface/Outline/CVOutlineViewAccessible.h"
#include "Model/CVColumn.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Beep.h"
#include "Platform/AppKit/MainMenu.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"
#include "Platform/Foundation/UndoManager.h"

#include <QCoreApplication>

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("CVWindowController", text);
}

// The menu-bar identifiers of the application's two sorting menus.
const QString KeepSortedMenuIdentifier = QStringLiteral("KeepSorted");
const QString SortOnceMenuIdentifier = QStringLiteral("SortOnce");

// A column a menu item still names: one of the outline's, or its status column.
// Items outlive a menu's opening, and the column may have gone meanwhile.
CVColumn *liveColumnOfItem(CVOutline *outline, const platform::UserInterfaceItem &item)
{
    auto *column = item.representedObject().value<CVColumn *>();
    if (!outline || !column)
        return nullptr;
    // The pointer is only compared here and nothing is read through it, so an item whose column
    // has left the outline yields null.
    if (column == outline->statusColumn() || outline->columns().contains(column))
        return column;
    return nullptr;
}

} // namespace

bool CVWindowController::addSortingItemsForColumnActionIncludeColumnLabelIncludeNoneOption(
    platform::Menu *menu, CVColumn *column, const QString &action, bool includeLabel, bool includeNone)
{
    return CVOutlineMenus::addSortingItems(menu, column, action, includeLabel, includeNone);
}

void CVWindowController::_updateSortingMenuForOutline(platform::Menu *keepSorted, platform::Menu *sortOnce,
                                                      bool populate, CVOutline *outline)
{
    // Both menus or neither: when one is missing, the other keeps its items.
    if (!keepSorted || !sortOnce)
        return;
    keepSorted->removeAllItems();
    sortOnce->removeAllItems();
    // With populate false the menus stay empty, which is how columnSortOrderChanged clears them.
    if (!populate || !outline)
        return;
    // Their enabled flags are set here and read back by validation.
    platform::MenuItem *postpone = keepSorted->addItem(localized("Postpone Sorting"), QStringLiteral("togglePostponeSorting:"));
    platform::MenuItem *clear = keepSorted->addItem(localized("Clear Sorting"), QStringLiteral("clearSorting:"));
    // The property marks these two items for validateMenuItem, which returns their stored enabled
    // state. An unmarked item with the same action has the columns scanned instead.
    postpone->setProperty("CVSortingMenuItem", true);
    clear->setProperty("CVSortingMenuItem", true);
    keepSorted->addSeparatorItem();

    const QString keep = QStringLiteral("changeColumnSortOrder:");
    const QString once = QStringLiteral("sortSelectionByColumn:");
    // The Keep Sorted calls alone feed anySorted. The results for Sort Once are dropped, because
    // its items have no bearing on whether there is an ordering to postpone or clear.
    bool anySorted = addSortingItemsForColumnActionIncludeColumnLabelIncludeNoneOption(keepSorted, outline->statusColumn(),
                                                                                       keep, true, false);
    addSortingItemsForColumnActionIncludeColumnLabelIncludeNoneOption(sortOnce, outline->statusColumn(), once, true, false);
    // The status column's group comes first, then one group for each column behind its own
    // separator. With two columns Keep Sorted gets three separators in this method: one after the
    // two commands and two here.
    for (CVColumn *column : outline->columns()) {
        keepSorted->addSeparatorItem();
        anySorted |= addSortingItemsForColumnActionIncludeColumnLabelIncludeNoneOption(keepSorted, column, keep, true, false);
        sortOnce->addSeparatorItem();
        addSortingItemsForColumnActionIncludeColumnLabelIncludeNoneOption(sortOnce, column, once, true, false);
    }
    if (anySorted) {
        postpone->setEnabled(true);
        postpone->setState(outline->userPostponedSorting() ? platform::ControlState::On : platform::ControlState::Off);
        // Clearing is off while sorting is postponed, so sorting has to be enabled again before
        // the orderings can be dropped from this menu.
        clear->setEnabled(!outline->userPostponedSorting());
    } else {
        postpone->setEnabled(false);
        clear->setEnabled(false);
    }
}

bool CVWindowController::updateSortingMenus(platform::Menu &keepSorted, platform::Menu &sortOnce)
{
    CVOutline *o = outline();
    // False tells the caller that nothing was filled; the menus are left as they were.
    if (!o)
        return false;
    _updateSortingMenuForOutline(&keepSorted, &sortOnce, true, o);
    return true;
}

bool CVWindowController::updateSortingMenusForWindow(QWidget *window, platform::Menu &keepSorted, platform::Menu &sortOnce)
{
    CVWindowController *controller = CVOutlineMenus::windowControllerForMenuWindow(window);
    return controller && controller->updateSortingMenus(keepSorted, sortOnce);
}

void CVWindowController::columnSortOrderChanged(bool populate)
{
    // This part runs for both values of populate, so the header follows a changed order even when
    // the menus are not touched.
    if (m_outlineView)
        if (CVHeaderView *header = m_outlineView->headerView()) {
            header->update();
            CVOutlineViewAccessible::headerSortOrdersChanged(header);
        }
    // Our menus fill themselves as they open; only emptying is done now.
    if (populate || !isWindowLoaded())
        return;
    // The menus are looked up through the window, hence the loaded check above. If either lookup
    // gives null, neither menu is emptied.
    platform::Menu *keepSorted = platform::MainMenu::menuWithIdentifier(window(), KeepSortedMenuIdentifier);
    platform::Menu *sortOnce = platform::MainMenu::menuWithIdentifier(window(), SortOnceMenuIdentifier);
    _updateSortingMenuForOutline(keepSorted, sortOnce, false, nullptr);
}

void CVWindowController::changeColumnSortOrder(QObject *sender)
{
    platform::UserInterfaceItem *item = platform::UserInterfaceItem::fromSender(sender);
    CVOutline *o = outline();
    CVColumn *column = item ? liveColumnOfItem(o, *item) : nullptr;
    if (!column) {
        platform::beep();
        return;
    }
    // Choosing the order a column already has turns its sorting off: with sort order 1, tag 1
    // gives 0, while tag 2 gives 2.
    const int order = column->sortOrder() == item->tag() ? 0 : item->tag();
    column->setSortOrder(order);
    setUndoActionName(QStringLiteral("Change Sort Order"));
}

void CVWindowController::sortSelectionByColumn(QObject *sender)
{
    platform::UserInterfaceItem *item = platform::UserInterfaceItem::fromSender(sender);
    CVOutline *o = outline();
    CVColumn *column = item ? liveColumnOfItem(o, *item) : nullptr;
    // A tag of 0 stands for no order. That is a valid choice for a lasting order, but it leaves a
    // single sort nothing to do, so it is refused.
    if (!column || item->tag() == 0) {
        platform::beep();
        return;
    }
    QList<CVItem *> rows;
    if (m_outlineView)
        for (platform::RefCounted *selected : m_outlineView->selectedItems())
            if (auto *row = dynamic_cast<CVItem *>(selected))
                rows.append(row);
    // With no rows selected, the descendants of the hoisted root are collected instead, which is
    // why the Sort Once title speaks of the whole or the hoisted outline in that case.
    if (rows.isEmpty())
        o->hoistedRootItem()->iterateDescendents([&rows](CVItem *row) {
            rows.append(row);
            return false;
        });
    // The root item does the sorting even in a hoisted outline; the list of rows sets how far it
    // reaches.
    o->rootItem()->sortItemsByColumnOrdering(rows, column, item->tag());
    setUndoActionName(QStringLiteral("Sort Rows"));
}

void CVWindowController::clearSorting(QObject *)
{
    if (CVOutline *o = outline()) {
        o->clearSortOrderings();
        setUndoActionName(QStringLiteral("Clear Sort Ordering"));
    }
}

void CVWindowController::togglePostponeSorting(QObject *)
{
    CVOutline *o = outline();
    if (!o)
        return;
    // The new value is worked out before it is stored, so the undo name can tell what was done:
    // Postpone Sorting when it goes from off to on, Enable Sorting the other way.
    const bool postpone = !o->userPostponedSorting();
    o->setUserPostponedSorting(postpone);
    setUndoActionName(postpone ? QStringLiteral("Postpone Sorting") : QStringLiteral("Enable Sorting"));
}
