/*
 * Builds the context menus for outline rows and column headers, and finds the window controller
 * that belongs to a menu's window. The two menu builders assemble items through the local helpers
 * and share addSortingItems for sort choices. Items carry their meaning in an action string, a tag
 * and a represented object, from which an action's receiver can tell which column and value were
 * chosen. Check marks are computed from the column while the menu is built, so a menu shows the
 * state of that moment.
 */
#include "Interface/CVOutlineMenus.h"

#include "Interface/CVWindowController.h"

#include "Model/CVColumn.h"
#include "Model/CVColumnType.h"
#include "Model/CVOutline.h"
#include "Model/Summaries/CVSummary.h"
#include "Platform/AppKit/Application.h"
#include "Platform/AppKit/Menu.h"
#include "Platform/AppKit/MenuItem.h"

#include <QCoreApplication>
#include <QMainWindow>

using platform::Menu;
using platform::MenuItem;

namespace {

QString localized(const char *text)
{
    return QCoreApplication::translate("Corvel", text);
}

// Picks the wording of the two sort directions by column type code, ascending first; codes 3 and 5
// share one pair and unknown codes get a neutral one. The strings are returned untranslated, and
// addSortingItems passes them through localized.
std::pair<const char *, const char *> directionTitles(int typeCode)
{
    switch (typeCode) {
    case 0: return {"A-Z", "Z-A"};
    case 1: return {"Unchecked to Checked", "Checked to Unchecked"};
    case 2: return {"Earliest to Latest", "Latest to Earliest"};
    case 3:
    case 5: return {"Lowest to Highest", "Highest to Lowest"};
    case 4: return {"First to Last", "Last to First"};
    default: return {"Ascending", "Descending"};
    }
}

// Without a target the item is left with its action alone; menuForRows passes one just for the
// items meant for the window controller.
MenuItem *addItem(Menu *menu, const QString &title, const QString &action, platform::Responder *target = nullptr)
{
    MenuItem *item = menu->addItem(title, action, QString());
    if (target)
        item->setTarget(target);
    return item;
}

Menu *addSubmenu(Menu *menu, const QString &title)
{
    MenuItem *item = menu->addItem(title, QString(), QString());
    auto *submenu = new Menu(title, menu);
    item->setSubmenu(submenu);
    return submenu;
}

} // namespace

// Adds one item per sort direction, and "None" on request. The tag holds the order it stands for:
// -1 ascending, 1 descending, 0 unsorted, and the item whose tag equals the column's current order
// is checked. Returns whether the column is sorted at present, and false without adding anything
// if the menu or column is null.
bool CVOutlineMenus::addSortingItems(Menu *menu, CVColumn *column, const QString &action, bool includeColumnLabel,
                                     bool includeNoneOption)
{
    if (!menu || !column)
        return false;
    const auto [ascending, descending] = directionTitles(column->typeCode());
    struct Entry {
        QString title;
        int tag;
    };
    std::vector<Entry> entries{{localized(ascending), -1}, {localized(descending), 1}};
    if (includeNoneOption)
        entries.push_back({localized("None"), 0});
    for (const Entry &entry : entries) {
        // A type 3 column labelled "Price" gives "Price, Lowest to Highest". The two-argument form
        // of arg fills both places in one pass, so a label that itself contains "%2" is left
        // intact.
        const QString title = includeColumnLabel ? QStringLiteral("%1, %2").arg(column->label(), entry.title) : entry.title;
        MenuItem *item = addItem(menu, title, action);
        item->setTag(entry.tag);
        // The variant holds a plain pointer and does not keep the column alive, so the column must
        // outlive the use of the menu item.
        item->setRepresentedObject(QVariant::fromValue(column));
        item->setState(column->sortOrder() == entry.tag ? platform::ControlState::On : platform::ControlState::Off);
    }
    return column->sortOrder() != 0;
}

// The tag carries the type code to the action. A null column is accepted and simply leaves the
// item unchecked.
MenuItem *CVOutlineMenus::columnTypeMenuItem(CVColumn *column, int typeCode)
{
    auto *item = new MenuItem(CVColumnType::humanReadableStringForColumnType(typeCode), QStringLiteral("changeColumnType:"));
    item->setTag(typeCode);
    item->setRepresentedObject(QVariant::fromValue(column));
    item->setState(column && column->typeCode() == typeCode ? platform::ControlState::On : platform::ControlState::Off);
    return item;
}

// A null summary stands for "None": the item then has an invalid variant as its represented object
// and is checked when the column has no summary class.
MenuItem *CVOutlineMenus::summaryTypeMenuItem(CVColumn *column, const CVSummary *summary)
{
    auto *item = new MenuItem(summary ? summary->humanReadableName() : localized("None"), QStringLiteral("changeSummaryType:"));
    // The summary travels as an untyped void pointer, with const cast away to fit the variant, so
    // the receiver must read a void pointer and cast it back to a const CVSummary.
    item->setRepresentedObject(summary ? QVariant::fromValue(const_cast<void *>(static_cast<const void *>(summary))) : QVariant());
    item->setState(column && column->summaryClass() == summary ? platform::ControlState::On : platform::ControlState::Off);
    return item;
}

// The menu is created without a parent and handed to the caller. The outline may be null, which
// merely leaves out the sorting submenu.
Menu *CVOutlineMenus::menuForRows(CVOutline *outline, int selectedRowCount, platform::Responder *windowController)
{
    auto *menu = new Menu(QString());
    addItem(menu, localized("Cut"), QStringLiteral("cut:"));
    addItem(menu, localized("Copy"), QStringLiteral("copy:"));
    addItem(menu, localized("Paste"), QStringLiteral("paste:"));
    menu->addSeparatorItem();
    addItem(menu, localized("Copy Style"), QStringLiteral("copyFont:"));
    addItem(menu, localized("Paste Style"), QStringLiteral("pasteFont:"));
    addItem(menu, localized("Clear Style"), QStringLiteral("deleteLocalStyles:"));
    menu->addSeparatorItem();
    addItem(menu, localized("Indent"), QStringLiteral("indent:"));
    addItem(menu, localized("Outdent"), QStringLiteral("outdent:"));
    addItem(menu, localized("Group"), QStringLiteral("group:"));
    addItem(menu, localized("Ungroup"), QStringLiteral("ungroup:"));
    addItem(menu, localized("Hoist"), QStringLiteral("hoist:"), windowController);
    menu->addSeparatorItem();
    addItem(menu, localized("Expand Completely"), QStringLiteral("expandSelectionCompletely:"));
    addItem(menu, localized("Collapse Completely"), QStringLiteral("collapseSelectionCompletely:"));
    menu->addSeparatorItem();
    // Sorting needs at least two rows to have an effect. There is no "None" choice, as this is a
    // single reordering and not a lasting order.
    if (selectedRowCount > 1 && outline) {
        Menu *sortOnce = addSubmenu(menu, localized("Sort Once"));
        const QString action = QStringLiteral("sortSelectionByColumn:");
        addSortingItems(sortOnce, outline->statusColumn(), action, true, false);
        for (CVColumn *column : outline->columns()) {
            // The note column is held back and added after the loop, so it comes last wherever it
            // stands: columns A, Note, B are listed as status, A, B, Note.
            if (column == outline->noteColumn())
                continue;
            sortOnce->addSeparatorItem();
            addSortingItems(sortOnce, column, action, true, false);
        }
        if (CVColumn *note = outline->noteColumn()) {
            sortOnce->addSeparatorItem();
            addSortingItems(sortOnce, note, action, true, false);
        }
    }
    Menu *status = addSubmenu(menu, localized("Set Status"));
    addItem(status, localized("Checked"), QStringLiteral("checkSelection:"));
    addItem(status, localized("Unchecked"), QStringLiteral("uncheckSelection:"));
    addItem(status, localized("None"), QStringLiteral("removeStatusFromSelection:"));
    addItem(status, localized("Calculated"), QStringLiteral("calculatedStatusForSelection:"));
    addItem(menu, localized("Attach File..."), QStringLiteral("placeAttachment:"), windowController);
    return menu;
}

// Returns null for a null column, so callers must check before showing the menu.
Menu *CVOutlineMenus::menuForColumn(CVColumn *column)
{
    if (!column)
        return nullptr;
    auto *menu = new Menu(QString());
    Menu *types = addSubmenu(menu, localized("Column Type"));
    // This is the display order, with code 0 placed last; the tags still carry the codes
    // themselves.
    for (int type : {1, 2, 3, 4, 5, 0})
        types->addItem(columnTypeMenuItem(column, type));
    Menu *summaries = addSubmenu(menu, localized("Summary Type"));
    summaries->addItem(summaryTypeMenuItem(column, nullptr));
    // The summaries on offer depend on the column's type code. With none valid, the separator is
    // left out too and "None" stands alone.
    const std::vector<const CVSummary *> valid = CVSummary::validSummariesForType(column->typeCode());
    if (!valid.empty()) {
        summaries->addSeparatorItem();
        for (const CVSummary *summary : valid)
            summaries->addItem(summaryTypeMenuItem(column, summary));
    }
    Menu *sorting = addSubmenu(menu, localized("Keep Sorted"));
    const QString action = QStringLiteral("changeColumnSortOrder:");
    CVOutline *outline = column->outline();
    // The outline column's submenu also offers sorting by status, so its items carry column labels
    // to tell the two groups apart. Other columns list a single group and need no label.
    if (column->isOutlineColumn() && outline) {
        addSortingItems(sorting, column, action, true, true);
        sorting->addSeparatorItem();
        addSortingItems(sorting, outline->statusColumn(), action, true, true);
    } else {
        addSortingItems(sorting, column, action, false, true);
    }
    addItem(menu, localized("Clear Style"), QStringLiteral("deleteLocalStyles:"));
    return menu;
}

// Climbs from the given window to the nearest QMainWindow, because a menu may be opened from a
// widget nested inside it. If that yields no controller, the application's main window is tried;
// the result can still be null.
CVWindowController *CVOutlineMenus::windowControllerForMenuWindow(QWidget *window)
{
    platform::Application *app = platform::Application::shared();
    QWidget *top = window;
    while (top && !qobject_cast<QMainWindow *>(top))
        top = top->parentWidget();
    auto *controller = dynamic_cast<CVWindowController *>(app->responderForWindow(top));
    if (!controller)
        controller = dynamic_cast<CVWindowController *>(app->responderForWindow(app->mainWindow()));
    return controller;
}
