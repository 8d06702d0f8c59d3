#!/usr/bin/env python3
"""What a screen reader reads of an outline window, through AT-SPI.

Usage: outline_view.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (a window showing the sample outline) and checks the
tree of rows it offers: their order, their text cells, states, hit tests and
character extents. Run it inside dbus-run-session and xvfb-run.
"""
import sys

import pyatspi

from corvel_ui import check, press, pump, run_on_outline, type_text

# Each row's cells in column order: topic, done (a checkbox: checked or not), due date, effort, status (a pop-up:
# its choice, or None when empty, as its menu's blank choice reads) and cost; dates and numbers as the columns
# format them.
EXPECTED_ROWS = [
    ("Write the yearly report", True, "12/24/26", "3h", "Closed", "120.00"),
    ("Shopping (collapsed)", False, "", "", "Open", ""),
    ("Plan the trip", False, "01/15/27", "", "Waiting", "45.50"),
    ("Book the train", True, "", "30m", "None", ""),
]
# Level, place among its siblings and parent of each row, as its description says them.
EXPECTED_PLACES = ["level 1, 1 of 3", "level 1, 2 of 3", "level 1, 3 of 3", "level 2, 1 of 1, in Plan the trip"]
HIDDEN_ROWS = {"Bread", "Apples"}

def text_of(node):
    text = node.queryText()
    return text.getText(0, -1)


def cell_value(cell):
    """What a reader gets of a cell: a checkbox's state, a pop-up's choice, a text."""
    role = cell.getRole()
    if role == pyatspi.ROLE_CHECK_BOX:
        return cell.getState().contains(pyatspi.STATE_CHECKED)
    if role == pyatspi.ROLE_COMBO_BOX:
        return cell.name
    return text_of(cell)


def topic_of(row):
    """The row's topic cell: its first child after the add-note button (a selected row's) and the status checkbox."""
    for i in range(row.childCount):
        child = row.getChildAtIndex(i)
        if not (child.getRole() == pyatspi.ROLE_CHECK_BOX and child.name == "Status"
                or child.getRole() == pyatspi.ROLE_PUSH_BUTTON and child.name == "Add Note"):
            return child
    return None


def centre(extents):
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def read_outline(_, tree):
    rows = [tree.getChildAtIndex(i) for i in range(tree.childCount)]
    names = [row.name for row in rows]
    check(names == [r[0] for r in EXPECTED_ROWS], "rows in display order: %r" % names)
    check(not HIDDEN_ROWS.intersection(names), "nothing under a collapsed row: %r" % names)
    for row, expected, place in zip(rows, EXPECTED_ROWS, EXPECTED_PLACES):
        check(row.getRole() == pyatspi.ROLE_TABLE_ROW, "%s: row role, got %s" % (row.name, row.getRoleName()))
        check(row.description == place, "%s: level and parent %r" % (row.name, row.description))
        children = [row.getChildAtIndex(i) for i in range(row.childCount)]
        # The row's status checkbox, while row states show, comes first, as the window draws it.
        cells = [c for c in children if not (c.getRole() == pyatspi.ROLE_CHECK_BOX and c.name == "Status")]
        check(len(cells) in (len(children), len(children) - 1) and cells == children[len(children) - len(cells):],
              "%s: at most one status checkbox, before the cells" % row.name)
        values = [cell_value(cell) for cell in cells]
        check(values == list(expected), "%s: cells %r" % (row.name, values))
        roles = [cell.getRole() for cell in cells]
        check(roles[1] == pyatspi.ROLE_CHECK_BOX and roles[4] == pyatspi.ROLE_COMBO_BOX,
              "%s: a checkbox and a pop-up cell, got %r" % (row.name, [c.getRoleName() for c in cells]))
        check(cells[1].name == "Done" and cells[4].description == "Status",
              "%s: the checkbox and pop-up say their column" % row.name)
    # The header's titles are column headers.
    headers = pyatspi.findAllDescendants(tree.getApplication(),
                                         lambda n: n is not None and n.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER)
    titles = [h.name for h in headers]
    # Only the columns a row has cells for: the note column has none.
    check(titles == ["Task", "Done", "Due", "Effort", "Status", "Cost"], "column headers %r" % titles)
    # Selection shows in the state set of the row.
    selected = [row.name for row in rows if row.getState().contains(pyatspi.STATE_SELECTED)]
    check(len(selected) <= 1, "at most the one selected row at start: %r" % selected)
    collapsed = rows[1]
    check(collapsed.getState().contains(pyatspi.STATE_EXPANDABLE), "the shopping row can expand")
    check(not collapsed.getState().contains(pyatspi.STATE_EXPANDED), "the shopping row is collapsed")
    # A hit test goes down to the cell under the point.
    last = rows[-1]
    topic = topic_of(last)
    cell_extents = topic.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    row_extents = last.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check(row_extents.width > 0 and row_extents.height > 0, "the row has extents")
    x, y = centre(cell_extents)
    hit = tree.queryComponent().getAccessibleAtPoint(x, y, pyatspi.DESKTOP_COORDS)
    check(hit is not None and hit.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and text_of(hit) == "Book the train"
          and hit.parent is not None and hit.parent.name == last.name,
          "a hit test at the cell's centre gives the cell: %r" % (hit and hit.name))
    # A character's extents lie inside its cell.
    cx, cy, cw, ch = topic.queryText().getCharacterExtents(2, pyatspi.DESKTOP_COORDS)
    inside = (cell_extents.x - 1 <= cx and cx + cw <= cell_extents.x + cell_extents.width + 1
              and cell_extents.y - 1 <= cy and cy + ch <= cell_extents.y + cell_extents.height + 1)
    check(cw > 0 and ch > 0 and inside, "character extents inside the cell: %r in %r" % (
        (cx, cy, cw, ch), (cell_extents.x, cell_extents.y, cell_extents.width, cell_extents.height)))
    # A click selects the first row; Down moves the focus to the next one.
    first_extents = topic_of(rows[0]).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    focused = []
    pyatspi.Registry.registerEventListener(
        lambda event: event.detail1 and focused.append(event.source.name), "object:state-changed:focused")
    pyatspi.Registry.generateMouseEvent(first_extents.x + 2, first_extents.y + first_extents.height // 2, "b1c")
    pump(1.0)
    press("Escape")
    pump(1.0)
    del focused[:]
    press("Down")
    pump(2.0)
    check(rows[1].name in focused, "a focus event for the next row after Down: %r" % focused)
    check(rows[1].getState().contains(pyatspi.STATE_FOCUSED), "the next row is focused")
    # A text cell edited through the reader changes what the window shows.
    topic = topic_of(rows[3])
    topic.queryEditableText().setTextContents("Book the night train")
    pump(1.0)
    check(text_of(topic) == "Book the night train", "edited through the reader: %r" % text_of(topic))
    # The reader's edit is one step of the document's undo.
    press("ctrl+z")
    pump(1.0)
    topic = topic_of(tree.getChildAtIndex(3))
    check(text_of(topic) == "Book the train", "Undo takes the reader's edit back: %r" % text_of(topic))
    # A third level made from the keyboard: Return adds a row under the
    # selected one, Tab indents it while it is edited.
    press("Down")
    press("Down")
    pump(1.0)
    press("Return")
    pump(1.0)
    type_text("Seats")
    press("Tab")
    pump(0.5)
    press("Escape")
    pump(1.5)
    rows = [tree.getChildAtIndex(i) for i in range(tree.childCount)]
    places = {row.name: row.description for row in rows}
    check(places.get("Seats") == "level 3, 1 of 1, in Book the train",
          "a third-level row says its level and parent: %r" % places)
    check(places.get("Book the train") == "level 2, 1 of 1, in Plan the trip"
          and places.get("Plan the trip") == "level 1, 3 of 3",
          "its parents keep theirs: %r" % places)
    book = [row for row in rows if row.name == "Book the train"]
    check(bool(book) and book[0].getState().contains(pyatspi.STATE_EXPANDED),
          "the row holding the new one reads as expanded")


if __name__ == "__main__":
    sys.exit(run_on_outline(read_outline))
