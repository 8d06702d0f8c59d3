#pragma once

#include <QString>

class CVHeaderView;
class CVObjectValue;
class CVOutlineRow;
class CVOutlineView;
class CVTableColumn;
class QAccessibleInterface;
class QObject;

// What screen readers see of an outline view: a tree whose children are the
// shown rows in display order, each row with one editable-text child per text
// cell (and the note when it shows). Row and cell elements are made on demand
// and go when their row goes.
namespace CVOutlineViewAccessible {

// Installs the view's accessibility factory (once per process).
void installFactory();
// The factory itself (tests call it directly).
QAccessibleInterface *factory(const QString &className, QObject *object);

// The desktop names roles itself: no description, said once in the log.
QString roleDescription(const QString &role, const QString &subrole);

// A value as a reader says it: each attachment by its name in brackets.
QString spokenText(const CVObjectValue &value);

// Hooks of the row objects: cheap while no assistive program asks.
void rowWillBeDestroyed(CVOutlineRow *row);
void rowExpansionChanged(CVOutlineRow *row);
// The row's inline note opened or closed.
void rowNoteShownChanged(CVOutlineRow *row);
// The row's cells were bound to the model's values again.
void rowValuesChanged(CVOutlineRow *row);
// The edit of the row's cell in column ended: the cell is named by its value again, not its column.
void cellEditEnded(CVOutlineRow *row, CVTableColumn *column);
// The name of the field editor editing a row's cell: its column's title, or the note's name. Qt's focus
// event for an edit names the editor itself, which read as a nameless text.
QString editorName(CVOutlineView *view, CVOutlineRow *row, CVTableColumn *column);
// The styles view showed or hid the rows' style chits.
void rowStylesShownChanged(CVOutlineView *view);
// Rows were moved, indented or outdented: the rows a reader has met whose place changed say it.
void rowsMoved(CVOutlineView *view);
// An edit began or ended: the note column's button a reader holds may have come, gone or changed.
void noteButtonsChanged(CVOutlineView *view);
// Columns were added, removed or moved: the rows and titles a reader holds say which cells came, went or
// moved, and the table says its columns took another order.
void columnsChanged(CVOutlineView *view);
// A row's children are about to be loaded again (rows sorted, added or removed): the new order, and the rows
// that came and went, are told after.
void rowChildrenWillChange(CVOutlineView *view);
// All of the view's rows are about to be loaded again (hoisted, unhoisted): the rows now shown are told after.
void rowsWillReload(CVOutlineView *view);
// The view took the keys: the row they act on is the reader's focus.
void viewFocused(CVOutlineView *view);
// The header's arrow keys moved to another title (or the header took the focus).
void headerKeyColumnChanged(CVHeaderView *header);
// The outline's sort orders changed: the titles drawing an arrow say so in their description.
void headerSortOrdersChanged(CVHeaderView *header);

} // namespace CVOutlineViewAccessible
