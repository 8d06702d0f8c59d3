#!/usr/bin/env python3
"""Selecting every row of a long outline, as a screen reader hears it.

Usage: large_selection.py PROGRAM FIXTURE
Writes an outline of 3,000 rows ("Row 1" ...) with FIXTURE's styles
(tests/accessibility/fixtures/rows.cv3), opens it under a window manager and
reads its first rows as a reader does and clicks the first. Ctrl+A then selects every row: the
reader hears "selected" only for the rows it has met, not one event per row
of the outline (Select All in 100,000 rows sent 100,000), while any row it
asks for afterwards reads selected, as drawn. A click on the first row then
takes the others out of the selection, and every row the reader holds as
selected hears so. Run it inside dbus-run-session and xvfb-run.
"""
import os
import sys

import pyatspi

from corvel_ui import scratch_folder
from corvel_ui import activate, check, click, press, pump, run_on_outline

ROWS = 3000
MET = 5


def long_outline(fixture):
    """FIXTURE's header and styles around ROWS plain rows, in a folder of its own."""
    with open(fixture) as f:
        source = f.read()
    head = source[:source.index("<root>") + len("<root>")]
    tail = source[source.index("</root>"):]
    rows = "".join("<item><values><text><run><lit>Row %d</lit></run></text></values></item>\n" % n
                   for n in range(1, ROWS + 1))
    path = os.path.join(scratch_folder("corvel-long-"), "long.cv3")
    with open(path, "w") as f:
        f.write(head + "\n" + rows + tail)
    return path


def selected(node):
    return node.getState().contains(pyatspi.STATE_SELECTED)


def select_all(app, tree):
    if not check(activate("long"), "the document window shows"):
        return
    pump(1.5)
    check(tree.childCount == ROWS, "the outline reads %d rows: %d" % (ROWS, tree.childCount))
    met = [tree.getChildAtIndex(i) for i in range(MET)]
    met_names = [row.name for row in met]
    check(met_names == ["Row %d" % n for n in range(1, MET + 1)], "the first rows read: %r" % met_names)
    heard = []
    pyatspi.Registry.registerEventListener(lambda event: heard.append((event.source.name, event.detail1)),
                                           "object:state-changed:selected")
    click(met[0])
    pump(1.0)
    press("Escape")  # the click edits the row's text: back to the rows
    pump(1.0)
    check([selected(row) for row in met] == [True] + [False] * (MET - 1), "a click selects Row 1 alone")

    del heard[:]
    press("ctrl+a")
    pump(3.0)
    check(sorted(heard) == sorted((name, 1) for name in met_names[1:]),
          "Select All: only the rows met hear they are selected (%d events): %r" % (len(heard), heard[:12]))
    last = tree.getChildAtIndex(ROWS - 1)
    check(last.name == "Row %d" % ROWS and selected(last), "the last row reads selected: %r" % last.name)
    check(tree.queryTable().nSelectedRows == ROWS, "the table reads every row selected: %d" %
          tree.queryTable().nSelectedRows)

    # Down to one row: each row the reader now holds as selected, the last one among them, hears it is not.
    del heard[:]
    click(met[0])
    pump(3.0)
    check(selected(met[0]) and not selected(met[1]) and not selected(last), "a click selects Row 1 alone again")
    expected = [(name, 0) for name in met_names[1:]] + [(last.name, 0)]
    check(sorted(heard) == sorted(expected), "the rows met are unselected, and only they: %r" % heard[:12])


if __name__ == "__main__":
    sys.argv[2] = long_outline(sys.argv[2])
    sys.exit(run_on_outline(select_all, window_manager=True))
