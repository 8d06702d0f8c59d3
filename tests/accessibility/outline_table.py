#!/usr/bin/env python3
"""The outline as a screen reader walks it as a table, through AT-SPI.

Usage: outline_table.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3) and checks the
tree's table (rows by columns, the header's titles, selection), the selection
events a keyboard move sends, each row's status checkbox, a pop-up cell's
clearing, and attachments named in words in every name a reader says and in
the text a script gets. Run it inside dbus-run-session and xvfb-run.
"""
import os
import sys

import pyatspi

from corvel_ui import check, corvel_script, descendants, press, pump, run_on_outline

OBJECT_CHARACTER = "\ufffc"
COLUMNS = ["Task", "Done", "Due", "Effort", "Status", "Cost"]
ATTACHMENT_ROW = 'Book the train, "quoted" [pic] see the times'



def value_of(cell):
    role = cell.getRole()
    if role == pyatspi.ROLE_CHECK_BOX:
        return cell.getState().contains(pyatspi.STATE_CHECKED)
    if role == pyatspi.ROLE_COMBO_BOX:
        return cell.name
    return cell.queryText().getText(0, -1)


def action_index(node, name):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    return (names.index(name) if name in names else -1), names


def children(row):
    return [row.getChildAtIndex(i) for i in range(row.childCount)]


def cells_of(row):
    """The row's cells, without its status checkbox."""
    return [c for c in children(row) if not (c.getRole() == pyatspi.ROLE_CHECK_BOX and c.name == "Status")]


def section(name, checks, *arguments):
    """Runs one group of checks; an exception fails the group, not the rest."""
    try:
        checks(*arguments)
    except Exception as error:  # a missing interface raises: that is this group's failure
        check(False, "%s: %s: %s" % (name, type(error).__name__, error))


def walk_table(app, tree):
    table = tree.queryTable()
    rows = children(tree)
    check(table.nRows == len(rows), "the table has the shown rows: %d of %d" % (table.nRows, len(rows)))
    descriptions = [table.getColumnDescription(c) for c in range(table.nColumns)]
    check(descriptions == COLUMNS, "the table's columns %r" % descriptions)
    # Rows by columns: each cell is the row's own cell of that column, with its value.
    for r, row in enumerate(rows):
        cells = [table.getAccessibleAt(r, c) for c in range(table.nColumns)]
        values = [value_of(c) if c is not None else None for c in cells]
        own = [value_of(c) for c in cells_of(row)]
        check(None not in cells and values == own[:len(COLUMNS)],
              "row %d (%s) as a table row: %r, its cells %r" % (r, row.name, values, own))
        check(all(c is not None and c.parent is not None and c.parent.name == row.name for c in cells),
              "row %d's table cells belong to the row" % r)
        check(table.getRowDescription(r) == row.name, "row %d described as %r" % (r, table.getRowDescription(r)))


def header_titles(app, tree):
    # The header lists the columns a row has cells for, in the same order.
    titles = [h.name for h in pyatspi.findAllDescendants(
        app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER)]
    check(titles == COLUMNS, "the header's titles are the rows' columns: %r" % titles)


def status_checkbox(app, tree):
    # One status checkbox per row, first as the window draws it, toggled through its action.
    rows = children(tree)
    firsts = [(row.getChildAtIndex(0).getRoleName(), row.getChildAtIndex(0).name) for row in rows]
    check(all(first == ("check box", "Status") for first in firsts), "every row starts with its status checkbox: %r" % firsts)
    status = rows[0].getChildAtIndex(0)
    before = status.getState().contains(pyatspi.STATE_CHECKED)
    index, names = action_index(status, "Toggle")
    check(index >= 0, "the status checkbox toggles: actions %r" % names)
    status.queryAction().doAction(index)
    pump(1.0)
    status = tree.getChildAtIndex(0).getChildAtIndex(0)
    check(status.getState().contains(pyatspi.STATE_CHECKED) != before, "toggled through the reader")


def popup_clears(app, tree):
    # A pop-up cell clears as the mouse menu's empty choice does.
    popup = cells_of(tree.getChildAtIndex(0))[COLUMNS.index("Status")]
    check(popup.getRole() == pyatspi.ROLE_COMBO_BOX and popup.name == "Closed",
          "the first row's pop-up reads Closed: %r" % popup.name)
    index, names = action_index(popup, "Clear")
    check(index >= 0 and {"Open", "Waiting", "Closed"} <= set(names),
          "a pop-up offers its members and Clear: %r" % names)
    popup.queryAction().doAction(index)
    pump(1.0)
    popup = cells_of(tree.getChildAtIndex(0))[COLUMNS.index("Status")]
    # Empty, blank in the window, it reads as its menu's blank choice does (its column read as a choice).
    check(popup.name == "None" and popup.description == "Status", "the pop-up is cleared: %r, %r"
          % (popup.name, popup.description))


def attachment_names(app, tree):
    # Attachments: named in words, never as the object character, to a reader and to a script.
    rows = children(tree)
    check(ATTACHMENT_ROW in [r.name for r in rows], "the attachment's row: %r" % [r.name for r in rows])
    said = [(n.getRoleName(), n.name, n.description) for n in descendants(app)]
    glued = [s for s in said if OBJECT_CHARACTER in (s[1] or "") or OBJECT_CHARACTER in (s[2] or "")]
    check(not glued, "no name or description holds the object character: %r" % glued)
    status_code, out = corvel_script(sys.argv[1], dict(os.environ, ASAN_OPTIONS="detect_leaks=0"), "get",
                                     'orderedDocuments[1]/descendents[whose topic contains "Book"]/topic')
    check(status_code == 0 and "see the times" in out and OBJECT_CHARACTER not in out
          and "\\ufffc" not in out.lower(), "a script gets the topic without the object character: %r" % out)


def keyboard_selection(app, tree):
    # The keyboard's moves send selection changes for the rows they change.
    rows = children(tree)
    selected_now = lambda: [r.name for r in children(tree) if r.getState().contains(pyatspi.STATE_SELECTED)]
    selected = []
    pyatspi.Registry.registerEventListener(
        lambda event: selected.append((event.source.name, event.detail1)), "object:state-changed:selected")
    topic = cells_of(rows[0])[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    pyatspi.Registry.generateMouseEvent(topic.x + 2, topic.y + topic.height // 2, "b1c")
    pump(1.0)
    press("Escape")
    pump(1.0)
    check(selected_now() == [rows[0].name], "the click selects the first row: %r" % selected_now())
    del selected[:]
    press("Down")
    pump(2.0)
    check((rows[1].name, 1) in selected and (rows[0].name, 0) in selected,
          "Down: the new row is selected and the old one is not: %r" % selected)
    del selected[:]
    press("shift+Down")
    pump(2.0)
    check(selected == [(rows[2].name, 1)], "Shift+Down: only the added row changes: %r" % selected)
    # The table's selection is the view's.
    table = tree.queryTable()
    check(list(table.getSelectedRows()) == [1, 2] and table.isRowSelected(1) and not table.isRowSelected(0),
          "the table's selection: %r" % list(table.getSelectedRows()))
    del selected[:]
    table.removeRowSelection(1)
    pump(1.0)
    check(selected_now() == [rows[2].name] and (rows[1].name, 0) in selected,
          "a row taken out of the selection through the table: %r, %r" % (selected_now(), selected))


def read_table(app, tree):
    section("table", walk_table, app, tree)
    section("header", header_titles, app, tree)
    section("status checkbox", status_checkbox, app, tree)
    section("pop-up", popup_clears, app, tree)
    section("attachments", attachment_names, app, tree)
    section("selection", keyboard_selection, app, tree)


if __name__ == "__main__":
    sys.exit(run_on_outline(read_table))
