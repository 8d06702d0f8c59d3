#!/usr/bin/env python3
"""The styles view's chits with a screen reader: each row reads the styles it shows.

Before the view shows, each row reads its place (level and place among its
siblings) and the note mark the note column draws beside the first row.

Usage: row_styles.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3, the first row
selected) under a window manager. The reader's press on View > Show Styles
View draws a chit at each row's end for each of its styles; every row then reads
them in its description, named as the chit's bubble names them, and the
reader hears the descriptions change. The topic's column title reads the shelf
of document styles drawn at its end the same way, and a click on a chit of the
shelf reads that style selected. Hiding the view again takes them away.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, press, pump, run_on_outline, wait_for

SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())

# (row, its place and note mark, the chits drawn at its end)
ROWS = [
    ("Write the yearly report", "level 1, 1 of 3, has a note", ['Row "Write the yearly report"']),
    ("Shopping (collapsed)", "level 1, 2 of 3", ['Row "Shopping (collapsed)"', 'Children of row "Shopping (collapsed)"']),
    ("Plan the trip", "level 1, 3 of 3", ['Row "Plan the trip"', 'Children of row "Plan the trip"']),
]


# The document styles the shelf in the topic's title shows: the titles' style, one per level.
SHELF = ["Column Titles", "All level 1 rows", "All level 2 rows"]


def topic_title(tree):
    """The header's title of the topic column, as the reader finds it."""
    frame = tree
    while frame.getRole() != pyatspi.ROLE_FRAME:
        frame = frame.parent
    header = pyatspi.findDescendant(frame, lambda n: n is not None and n.name == "Column titles"
                                    and n.getRole() == pyatspi.ROLE_LIST)
    return header and next((header.getChildAtIndex(i) for i in range(header.childCount)
                            if header.getChildAtIndex(i).name == "Task"), None)


def row_named(tree, name):
    return next((tree.getChildAtIndex(i) for i in range(tree.childCount) if tree.getChildAtIndex(i).name == name),
                None)


def choose_view_item(app, name):
    """The reader's press on View > name."""
    bar = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR)
    view = pyatspi.findDescendant(bar, lambda n: n is not None and n.name == "View", True) if bar else None
    menu = view.getChildAtIndex(0) if view else None
    item = next((menu.getChildAtIndex(i) for i in range(menu.childCount)
                 if menu.getChildAtIndex(i).name == name), None) if menu else None
    if not check(item is not None, "the View menu has %s: %r" % (name, menu and [
            menu.getChildAtIndex(i).name for i in range(menu.childCount)])):
        return False
    item.queryAction().doAction(0)
    pump(1.5)
    return True


def row_styles(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.0)
    for row, place, _ in ROWS:
        node = row_named(tree, row)
        check(node is not None and node.description == place, "%s reads no styles while none show: %r"
              % (row, node and node.description))
    title = topic_title(tree)
    check(title is not None and title.description == "", "the topic's title reads no shelf while none shows: %r"
          % (title and title.description))
    heard = []
    pyatspi.Registry.registerEventListener(lambda e: heard.append(e.source.name),
                                           "object:property-change:accessible-description")
    if not choose_view_item(app, "Show Styles View"):
        return
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "row-styles-shown.png")], capture_output=True)
    for row, place, chits in ROWS:
        node = row_named(tree, row)
        want = "%s, styles: %s" % (place, "; ".join(chits))
        check(node is not None and node.description == want, "%s reads the chits it shows: %r, drawn %r"
              % (row, node and node.description, want))
    check(ROWS[0][0] in heard, "the reader hears the selected row's description change: %r" % heard)
    check("Task" in heard, "and the topic's title's: %r" % heard)
    title = topic_title(tree)
    check(title is not None and title.description == "styles: " + "; ".join(SHELF),
          "the topic's title reads the shelf drawn at its end: %r" % (title and title.description))
    # The shelf's last chit stands 7 points inside the title's right edge, 21 wide.
    box = title.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width - 17), str(box.y + box.height // 2),
                    "click", "1"], capture_output=True)
    pump(1.0)
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "row-styles-shelf-chosen.png")],
                   capture_output=True)
    want = "styles: %s; %s; %s (selected)" % tuple(SHELF)
    check(title.description == want, "a click on the shelf's last chit reads it selected: %r, drawn %r"
          % (title.description, want))
    del heard[:]
    if not choose_view_item(app, "Hide Styles View"):
        return
    for row, place, _ in ROWS:
        node = row_named(tree, row)
        check(node is not None and node.description == place, "%s reads no styles once hidden: %r"
              % (row, node and node.description))
    check(ROWS[0][0] in heard, "and hears it change back: %r" % heard)
    check(title.description == "", "the topic's title reads no shelf once hidden: %r" % title.description)


if __name__ == "__main__":
    sys.exit(run_on_outline(row_styles, window_manager=True))
