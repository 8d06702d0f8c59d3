#pragma once

#include <QString>

class CVColumn;
class CVOutline;
class CVWindowController;
class QWidget;
class CVSummary;
namespace platform {
class Menu;
class MenuItem;
class Responder;
} // namespace platform

// The menu items the document window's menus share: sorting by a column,
// a column's type and its summary kind. A sorting item carries the column
// as represented object and its order in the tag (-1, 1, 0); a type item the
// type code; a summary item the summary (null for none).
class CVOutlineMenus {
public:
    // Appends ascending, descending and, when asked, "None"; true when the
    // column is sorted now.
    static bool addSortingItems(platform::Menu *menu, CVColumn *column, const QString &action, bool includeColumnLabel,
                                bool includeNoneOption);
    static platform::MenuItem *columnTypeMenuItem(CVColumn *column, int typeCode);
    static platform::MenuItem *summaryTypeMenuItem(CVColumn *column, const CVSummary *summary);

    // The row context menu: items sent along the responder chain from the
    // view; hoisting and attaching go to the window controller.
    static platform::Menu *menuForRows(CVOutline *outline, int selectedRowCount, platform::Responder *windowController);
    // The column header menu.
    static platform::Menu *menuForColumn(CVColumn *column);

    // The controller of the document window a menu belongs to (a menu is a
    // window of its own), else the main window's.
    static CVWindowController *windowControllerForMenuWindow(QWidget *window);
};
