#!/usr/bin/env python3
"""Blank cells and Batch Find results as a reader meets them beside what the window draws.

Usage: reading_as_drawn.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3) under a window
manager and, through AT-SPI, a screenshot and real X clicks and keys:
- every date and number cell (read-only text) of every shown row reads as a
  table cell, named by the text it shows, described by its column's title,
  which is also the table's header of its column; a cell the screenshot shows
  blank reads empty, and one with ink reads its text: none is a nameless label;
- a click on a blank cell edits it, and the reader finds an empty editable
  text named by its column under the pointer (as a field by its label); after
  Escape it finds a blank table cell of that column there again, its row
  selected; Down moves the selection and the next row's blank cell reads the
  same way; Return then adds a blank row, and the focus reads its Task cell
  as an empty editable text named Task, under that title, drawn empty;
- the toolbar's Drawer and a search typed in the drawer's field: the results
  list is named, and each result reads the line its match is on, described by
  the rows it is in, as the list draws them (the match alone said "the" five
  times); a click on a result selects its row in the outline, the row the
  result's description names;
- Window > Row Inspector chosen with clicks: a button that takes back an
  inherited value reads showing only where the window draws its dot, and is
  then available, focusable and says the value is set here; with every value
  inherited none reads showing (they read showing and focusable, drawn as
  nothing); a value typed into Before row lights its button alone, Shift+Tab
  from the next field stops on it, and a click
  on the button takes the inherited value back and hides it again.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, click, descendants, press, pump, run_on_outline, showing, type_text, wait_for

# A folder of this run's own unless one is named: the pictures are read back, and another run's under the
# same name in the shared temporary folder answered for this one's.
SHOTS = os.environ.get("CORVEL_SHOTS") or tempfile.mkdtemp(prefix="corvel-reading-as-drawn-")
# The read-only text columns of the reader fixture, with their values row by row ("" where blank).
READ_ONLY = {
    "Due": ["12/24/26", "", "01/15/27", ""],
    "Effort": ["3h", "", "", "30m"],
    "Cost": ["120.00", "", "45.50", ""],
}
SHOWN = ("Due", "Effort")
BOOK = 'Book the train, "quoted"pic <https://example.com/plan.png>see the times'
# What the results of "the" draw: the line of each match, and the rows it is in.
RESULTS = [
    ("Write the yearly report", "Write the yearly report"),
    ("Figures from the ledger", "Write the yearly report"),
    ("Plan the trip", "Plan the trip"),
    (BOOK, "Plan the trip"),
    (BOOK, "Plan the trip"),
]


def shot(name):
    path = os.path.join(SHOTS, name + ".png")
    subprocess.run(["import", "-window", "root", path], capture_output=True)
    return path


def inked(path, box):
    """Whether the screenshot has anything drawn inside box (a few pixels in from its edges)."""
    inset = 4
    geometry = "%dx%d+%d+%d" % (max(box.width - 2 * inset, 1), max(min(box.height, 26) - 2 * inset, 1),
                                box.x + inset, box.y + inset)
    out = subprocess.run(["convert", path, "-crop", geometry, "+repage", "-format", "%[fx:standard_deviation]",
                          "info:"], capture_output=True, text=True).stdout
    return float(out or 0) > 0.01


def reading(table, cell, column):
    """(role, name, text, description, the table's header of the column) of a cell."""
    header = table.getColumnHeader(column)
    return (cell.getRoleName(), cell.name, cell.queryText().getText(0, -1), cell.description,
            header.name if header is not None else None)


def cells_read_as_drawn(app, tree):
    pump(1.0)
    path = shot("blank-cells")
    table = tree.queryTable()
    titles = [table.getColumnDescription(c) for c in range(table.nColumns)]
    view = tree.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for title, values in READ_ONLY.items():
        if not check(title in titles, "the table has the %s column: %r" % (title, titles)):
            continue
        column = titles.index(title)
        read = []
        for row, value in enumerate(values):
            cell = table.getAccessibleAt(row, column)
            read.append(reading(table, cell, column) if cell is not None else None)
            box = cell and cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            # Columns scrolled out of the window are read, not drawn; the first two show.
            if box is not None and (box.x + box.width <= view.x + view.width or title in SHOWN):
                check(box.x + box.width <= view.x + view.width, "the %s column shows in the window" % title)
                drawn = inked(path, box)
                check(drawn == bool(value), "row %d's %s cell is drawn %s and reads %r" % (
                    row, title, "with text" if drawn else "blank", cell.name))
        expected = [("table cell", value, value, title, title) for value in values]
        check(read == expected, "the %s cells read (role, name, text, description, header):\n  %r\n  expected %r"
              % (title, read, expected))


def selected_rows(tree):
    return [tree.getChildAtIndex(i).name for i in range(tree.childCount)
            if tree.getChildAtIndex(i).getState().contains(pyatspi.STATE_SELECTED)]


def click_on_a_blank_cell(app, tree):
    table = tree.queryTable()
    titles = [table.getColumnDescription(c) for c in range(table.nColumns)]
    column = titles.index("Effort")
    cell = table.getAccessibleAt(1, column)
    box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = box.x + box.width // 2, box.y + box.height // 2

    def under_the_pointer():
        hit = tree.queryComponent().getAccessibleAtPoint(x, y, pyatspi.DESKTOP_COORDS)
        return reading(table, hit, column) + (hit.parent.name,) if hit is not None else None

    activate("reader")
    pump(0.5)
    # A click on the blank cell edits it: an empty editable text of its column.
    click(cell)
    pump(1.5)
    shot("blank-cell-clicked")
    # Named by its column as a field by its label, its text empty: no nameless text described by the column.
    check(under_the_pointer() == ("text", "Effort", "", "", "Effort", "Shopping (collapsed)"),
          "the clicked blank cell reads as its empty field being edited: %r" % (under_the_pointer(),))
    # Escape ends the editing: the cell is a blank table cell of its column again, its row selected.
    press("Escape")
    pump(1.5)
    shot("blank-cell-after-escape")
    check(under_the_pointer() == ("table cell", "", "", "Effort", "Effort", "Shopping (collapsed)"),
          "after Escape, the reader finds a blank table cell of Effort under the pointer: %r" % (under_the_pointer(),))
    check(selected_rows(tree) == ["Shopping (collapsed)"], "the clicked row is selected: %r" % selected_rows(tree))
    press("Down")
    pump(1.5)
    check(selected_rows(tree) == ["Plan the trip"], "Down selects the next row: %r" % selected_rows(tree))
    effort = table.getAccessibleAt(2, column)
    check(effort is not None and reading(table, effort, column) == ("table cell", "", "", "Effort", "Effort"),
          "that row's blank Effort cell reads as a table cell of Effort: %r"
          % (reading(table, effort, column) if effort else None,))
    blank_new_row(app, tree)


def blank_new_row(app, tree):
    """Return adds a blank row and edits its Task cell: the focus reads that empty field of Task, where drawn."""
    table = tree.queryTable()
    titles = [table.getColumnDescription(c) for c in range(table.nColumns)]
    rows = tree.childCount
    press("Return")
    pump(1.5)
    path = shot("blank-new-row")
    focused = [n for n in descendants(app) if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSED)]
    read = [(n.getRoleName(), n.name, n.queryText().getText(0, -1), n.description,
             n.getState().contains(pyatspi.STATE_EDITABLE)) for n in focused]
    check(tree.childCount == rows + 1 and read == [("text", "Task", "", "", True)],
          "the new row's edited cell reads as an empty editable field named Task: %r" % read)
    if len(focused) == 1 and "Task" in titles:
        cell = focused[0]
        box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        header = table.getColumnHeader(titles.index("Task")).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check(header.x <= box.x + box.width // 2 <= header.x + header.width,
              "the field lies under the Task title: %r, title %r" % ((box.x, box.width), (header.x, header.width)))
        at = table.getAccessibleAt(cell.parent.getIndexInParent(), titles.index("Task"))
        same = at is not None and at.queryComponent().getExtents(pyatspi.DESKTOP_COORDS) == box
        check(cell.parent.getRole() == pyatspi.ROLE_TABLE_ROW and cell.parent.name == "" and same,
              "it is the Task cell of the new, blank row: %r %r" % (cell.parent.getRoleName(), cell.parent.name))
        # Clear of the field's border and of the caret at its start.
        inside = type("Box", (), {"x": box.x + 12, "y": box.y + 4, "width": max(box.width - 18, 1),
                                  "height": max(box.height - 8, 1)})
        check(not inked(path, inside), "the window draws the field empty")
    press("Escape")
    pump(1.0)
    press("ctrl+z")
    pump(1.5)
    check(tree.childCount == rows, "Undo takes the new row away: %d rows, %d before" % (tree.childCount, rows))


def batch_find_results(app, tree):
    drawer = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                    and n.name == "Drawer")
    if not check(drawer is not None, "the toolbar has Drawer"):
        return
    activate("reader")
    click(drawer)
    field = wait_for(lambda: pyatspi.findDescendant(app, lambda n: n is not None and n.name == "Search"
                                                    and n.getRole() == pyatspi.ROLE_TEXT and showing(n)), 10)
    if not check(field is not None, "the drawer shows its search field"):
        return
    click(field)
    pump(0.5)
    type_text("the")
    press("Return")

    def results():
        return next((n for n in descendants(app) if n.getRole() == pyatspi.ROLE_TABLE and showing(n)
                     and any(h.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER and "match" in (h.name or "")
                             for h in (n.getChildAtIndex(i) for i in range(min(n.childCount, 3))))), None)
    table = wait_for(results, 15)
    pump(1.0)
    subprocess.run(["xdotool", "mousemove", "1000", "850"], capture_output=True)
    pump(0.5)
    shot("batch-find-results")
    if not check(table is not None, "the search shows its results"):
        return
    header = next(h.name for h in (table.getChildAtIndex(i) for i in range(table.childCount))
                  if h.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER)
    check(table.name == "Search Results" and header == "5 matches",
          "the results list is named: %r, its header %r" % (table.name, header))
    cells = [table.getChildAtIndex(i) for i in range(table.childCount)
             if table.getChildAtIndex(i).getRole() == pyatspi.ROLE_TABLE_CELL]
    read = [(c.name, c.description) for c in cells]
    check(read == RESULTS, "the results read (line, rows):\n  %r\n  drawn %r" % (read, RESULTS))
    if len(cells) < 3:
        return
    # A click on the third result selects its row in the outline, the one its description names.
    click(cells[2])
    pump(1.5)
    shot("batch-find-chosen")
    check(selected_rows(tree) == [cells[2].description],
          "the chosen result selects %r: %r" % (cells[2].description, selected_rows(tree)))


SET_HERE = "Set here; click to take the inherited value"


def inherited_buttons(app):
    return [n for n in descendants(app) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
            and (n.name or "").startswith("Take Inherited") and showing(n)]


def indicator_reading(app, stage):
    """{name: (drawn, enabled, focusable, description)} of the take-inherited buttons that read showing."""
    pump(1.0)
    subprocess.run(["xdotool", "mousemove", "1000", "880"], capture_output=True)
    pump(0.5)
    path = shot("inspector-indicators-" + stage)
    read = {}
    for button in inherited_buttons(app):
        box = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        drawn = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (box.width, box.height, box.x, box.y),
                                "+repage", "-format", "%[fx:standard_deviation]", "info:"],
                               capture_output=True, text=True).stdout
        state = button.getState()
        read[button.name] = (float(drawn or 0) > 0.01, state.contains(pyatspi.STATE_ENABLED),
                             state.contains(pyatspi.STATE_FOCUSABLE), button.description)
    return read


def inspector_indicators(app, tree):
    activate("reader")
    pump(0.5)
    bar = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR
                                 and showing(n))
    window_menu = pyatspi.findDescendant(bar, lambda n: n is not None and n.name == "Window", True)
    click(window_menu)
    item = wait_for(lambda: pyatspi.findDescendant(window_menu, lambda n: n is not None and n.name == "Row Inspector"
                                                   and showing(n)), 10)
    if not check(item is not None, "the Window menu shows Row Inspector"):
        return

    def before_row():
        return next((n for n in descendants(app) if n.getRole() == pyatspi.ROLE_TEXT and n.name == "Before row:"
                     and showing(n)), None)
    click(item)
    field = wait_for(before_row, 15)
    if not check(field is not None, "the Row Inspector shows Before row"):
        return
    read = indicator_reading(app, "inherited")
    check(not read, "every value inherited, no take-inherited button reads showing, the window drawing none: %r"
          % read)
    # A value typed here lights its button, and only its button.
    click(field)
    pump(0.5)
    press("ctrl+a")
    type_text("7")
    press("Tab")
    read = indicator_reading(app, "set-here")
    check(read == {"Take Inherited Before row": (True, True, True, SET_HERE)},
          "Before row set here: its button alone reads showing, drawn, available and focusable: %r" % read)
    # Shift+Tab back from After row stops on it, beside its field, not after the whole pane.
    press("shift+Tab")
    pump(1.0)
    inspector = field
    while inspector.getRole() != pyatspi.ROLE_FRAME:
        inspector = inspector.parent
    focus = [n.name for n in descendants(inspector) if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSED)]
    check(focus == ["Take Inherited Before row"], "Shift+Tab from After row reads its button focused: %r" % focus)
    # A click on it takes the inherited value back.
    button = next((b for b in inherited_buttons(app) if b.name == "Take Inherited Before row"), None)
    if not check(button is not None, "the Before row button shows"):
        return
    click(button)
    read = indicator_reading(app, "taken-back")
    check(not read and field.queryText().getText(0, -1) == "1",
          "after the click Before row is inherited again (%r) and its button is gone: %r"
          % (field.queryText().getText(0, -1), read))


def run(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    cells_read_as_drawn(app, tree)
    click_on_a_blank_cell(app, tree)
    inspector_indicators(app, tree)
    batch_find_results(app, tree)


if __name__ == "__main__":
    print("screenshots in", SHOTS, flush=True)
    sys.exit(run_on_outline(run, window_manager=True))
