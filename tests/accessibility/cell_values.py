#!/usr/bin/env python3
"""A date or number cell edited by keys with a screen reader: what it reads while edited, and a refused value heard.

Usage: cell_values.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3, the first row
selected, its Due 12/24/26 and Cost 120.00) under a window manager. Escape
edits the row's text, and Right at a text's end goes cell by cell to the column's
editor, read by the column's name with the cell's text. A value the column
cannot read, typed and ended with Return, is refused: the tip under the cell
says what was typed and what the column reads, the reader hears it word for
word, and the keys stay in the cell with what was typed (no new row). Escape
then leaves the cell: the row selected, its old value kept, the view
scrolled back to where it was, and the refusal neither shown nor heard again.
A date the column reads, typed over Due and left with Escape, then Ctrl+Z
(which edits the cell again, its old date back) and Escape: the cell reads
the new date, then the old one, as drawn, and a reader that had read the
cell is told each (it kept the old name).
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, press, pump, run_on_outline, type_text, wait_for

SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())

ROW = "Write the yearly report"
# (column, Right presses from the end of the row's text, its text, what is typed, how the tip begins, what it asks for)
CASES = [
    ("Cost", 5, "120.00", "abc", "Invalid number: \u201cabc\u201d", "Type a number such as "),
    ("Due", 2, "12/24/26", "Foo", "Invalid date: \u201cFoo\u201d", "Type a date such as "),
]


def focused_in(app):
    return pyatspi.findDescendant(app, lambda n: n is not None and n.getState().contains(pyatspi.STATE_FOCUSED))


def row_named(tree, name):
    return next((tree.getChildAtIndex(i) for i in range(tree.childCount) if tree.getChildAtIndex(i).name == name),
                None)


def cell_text(tree, column):
    row = row_named(tree, ROW)
    cell = next((row.getChildAtIndex(i) for i in range(row.childCount)
                 if row.getChildAtIndex(i).description == column), None) if row else None
    return cell.queryText().getText(0, -1) if cell else None


def cell_box(tree, column):
    row = row_named(tree, ROW)
    cell = next((row.getChildAtIndex(i) for i in range(row.childCount)
                 if row.getChildAtIndex(i).description == column), None) if row else None
    return cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS) if cell else None


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], capture_output=True)


def tip_text(app):
    tip = pyatspi.findDescendant(app, lambda n: n is not None and n.name.startswith("Invalid")
                                 and n.getState().contains(pyatspi.STATE_SHOWING))
    return tip.name if tip else None


def refused_values(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.0)
    heard = []
    pyatspi.Registry.registerEventListener(lambda e: heard.append(e.any_data), "object:announcement")
    for column, rights, shown, typed, reason, asks in CASES:
        rows = tree.childCount
        start = cell_box(tree, "Task")
        # From the row selected in the outline: its text edited, then cell by cell to the column.
        press("Escape")
        pump(0.5)
        for _ in range(rights):
            # A cell's editor takes Right while its caret is not at the end.
            here = focused_in(app)
            if here is not None and here.getRole() == pyatspi.ROLE_TEXT:
                press("End")
            press("Right")
            pump(0.5)
        pump(0.5)
        editor = focused_in(app)
        if not check(editor is not None and editor.getRole() == pyatspi.ROLE_TEXT and editor.name == column,
                     "Right goes to the %s cell's editor, read by its column: %s %r"
                     % (column, editor and editor.getRoleName(), editor and editor.name)):
            return
        check(editor.queryText().getText(0, -1) == shown, "the %s editor reads the cell's %s: %r"
              % (column, shown, editor.queryText().getText(0, -1)))
        press("ctrl+a")
        type_text(typed)
        pump(0.5)
        del heard[:]
        press("Return")
        pump(1.0)
        shot("cell-refused-%s" % column.lower())
        # The tip says what was typed and what the column reads, and the reader hears it word for word.
        # The tip is a window of its own: the first one made reaches the reader's tree a moment after it shows.
        tip = wait_for(lambda: tip_text(app) or pump(0.25), 15)
        check(tip is not None and tip.startswith(reason + "\n") and tip.split("\n")[1].startswith(asks),
              "the %s cell shows %r refused and what it reads: %r" % (column, typed, tip))
        said = wait_for(lambda: [h for h in heard if h.startswith(reason)] or pump(0.25), 3)
        check(said and said[0] == tip, "the reader hears the reason as the tip shows it: %r, shown %r" % (heard, tip))
        # Return keeps the keys in the cell, with what was typed, to be put right: no new row.
        now = focused_in(app)
        check(now is not None and now.getRole() == pyatspi.ROLE_TEXT and now.name == column
              and now.queryText().getText(0, -1) == typed,
              "after the refusal the %s editor keeps the keys and %r: %s %r %r" % (
                  column, typed, now and now.getRoleName(), now and now.name,
                  now and now.getRole() == pyatspi.ROLE_TEXT and now.queryText().getText(0, -1)))
        check(tree.childCount == rows, "Return makes no row: %d rows, %d before" % (tree.childCount, rows))
        # Escape leaves the cell: the row selected again, its old value kept, the view back at the row's start,
        # and the refusal, said once, neither shown again (where the cell was before the view scrolled back)
        # nor heard again.
        del heard[:]
        press("Escape")
        pump(1.0)
        shot("cell-refused-%s-left" % column.lower())
        check(tip_text(app) is None, "after Escape the %s cell's tip shows no more: %r" % (column, tip_text(app)))
        check(not [h for h in heard if h.startswith(reason)],
              "after Escape the reader does not hear the refusal again: %r" % heard)
        row = row_named(tree, ROW)
        if not check(row is not None and row.getState().contains(pyatspi.STATE_SELECTED)
                     and row.getState().contains(pyatspi.STATE_FOCUSED), "Escape selects the row, read focused"):
            return
        check(cell_text(tree, column) == shown, "the %s cell keeps %s: %r" % (column, shown, cell_text(tree, column)))
        box = cell_box(tree, "Task")
        check(start is not None and box is not None and box.x == start.x,
              "the view shows the row's start again, as before the edit: Task at x %r, was %r"
              % (box and box.x, start and start.x))


def due_cell(tree):
    row = row_named(tree, ROW)
    return next((row.getChildAtIndex(i) for i in range(row.childCount)
                 if row.getChildAtIndex(i).description == "Due"), None) if row else None


def accepted_value_undone(app, tree):
    """A date typed over Due, then undone: the cell's name follows what is drawn, and the reader is told."""
    cell = due_cell(tree)
    if not check(cell is not None and cell.name == "12/24/26", "the Due cell reads 12/24/26: %r" % (cell and cell.name)):
        return
    heard = []

    def named(event):
        # While edited the cell is named by its column and describes nothing: its role stays.
        if event.source is not None and event.source.getRole() == pyatspi.ROLE_TABLE_CELL:
            heard.append(event.source.name)
    pyatspi.Registry.registerEventListener(named, "object:property-change:accessible-name")
    activate("reader")
    press("Escape")
    pump(0.5)
    for _ in range(2):
        here = focused_in(app)
        if here is not None and here.getRole() == pyatspi.ROLE_TEXT:
            press("End")
        press("Right")
        pump(0.5)
    editor = focused_in(app)
    if check(editor is not None and editor.name == "Due", "Right goes to the Due cell's editor: %r"
             % (editor and editor.name)):
        press("ctrl+a")
        type_text("1/2/27")
        press("Escape")
        pump(1.0)
        for when, keys, shown in (("after the edit", (), "01/02/27"), ("after Ctrl+Z", ("ctrl+z", "Escape"), "12/24/26")):
            if keys:
                del heard[:]
            for key in keys:
                press(key)
                pump(1.0)
            shot("due-" + shown.replace("/", "-"))
            cell = due_cell(tree)
            check(cell is not None and cell.name == shown and shown in heard,
                  "%s the Due cell reads %s as drawn, the reader told: reads %r, heard %r"
                  % (when, shown, cell and cell.name, heard))
    pyatspi.Registry.deregisterEventListener(named, "object:property-change:accessible-name")


def checks(app, tree):
    refused_values(app, tree)
    accepted_value_undone(app, tree)


if __name__ == "__main__":
    sys.exit(run_on_outline(checks, window_manager=True))
