#!/usr/bin/env python3
"""The column titles' sort arrows, as a screen reader hears them.

Usage: column_titles.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3) under a window
manager and, through AT-SPI, screenshots and real X clicks:
- before any sorting no column title says it is sorted, and none draws an arrow;
- for each choice of Outline > Keep Sorted chosen with clicks (the topic's
  order, then the status column's, which draws its arrow on the topic's
  title, then another column's), the title that draws the arrow says the
  order in its description, the others say none, and a reader listening is
  told of the change on each title it holds whose order changed, and on no
  other; Clear Sorting takes every order back.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, click, pump, run_on_outline, showing, wait_for

SHOTS = tempfile.mkdtemp(prefix="corvel-column-titles-")

# (Keep Sorted item, {title: description} after it) in the order chosen; each order stays until cleared.
CHOICES = [
    ("Task, A-Z", {"Task": "Sorted ascending"}),
    ("Status, Checked to Unchecked", {"Task": "Sorted ascending, Status sorted descending"}),
    ("Due, Latest to Earliest", {"Task": "Sorted ascending, Status sorted descending", "Due": "Sorted descending"}),
    ("Clear Sorting", {}),
]


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], capture_output=True)


def titles(tree):
    frame = tree
    while frame.getRole() != pyatspi.ROLE_FRAME:
        frame = frame.parent
    header = pyatspi.findDescendant(frame, lambda n: n is not None and n.name == "Column titles"
                                    and n.getRole() == pyatspi.ROLE_LIST)
    return [header.getChildAtIndex(i) for i in range(header.childCount)] if header else []


def read(tree):
    return {t.name: t.description for t in titles(tree)}


def menu_item(app, path):
    """The menu bar's item at path (titles from the bar down), opened with clicks; None if it does not show."""
    bar = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR and showing(n))
    node = bar
    for depth, name in enumerate(path):
        found = wait_for(lambda: pyatspi.findDescendant(node, lambda n: n is not None and n.name == name
                                                        and showing(n)), 10)
        if not found:
            return None
        if depth < len(path) - 1:
            click(found)
            pump(0.6)
        node = found
    return node


def sort_orders(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.0)
    before = read(tree)
    check(before and all(not d for d in before.values()), "unsorted, no title says it is sorted: %r" % before)
    titles(tree)  # the reader now holds every title
    heard = []
    # Qt's bridge carries the source alone: the reader then asks it for its description.
    pyatspi.Registry.registerEventListener(lambda event: heard.append(event.source),
                                           "object:property-change:accessible-description")
    for item, expected in CHOICES:
        del heard[:]
        activate("reader")
        pump(0.5)
        path = ["Outline", "Keep Sorted", item]
        chosen = menu_item(app, path)
        if not check(chosen is not None, "%s shows" % " > ".join(path)):
            subprocess.run(["xdotool", "key", "Escape", "Escape", "Escape"], capture_output=True)
            continue
        click(chosen)
        pump(1.5)
        shot("sorted-" + item.split(",")[0].replace(" ", "-"))
        now = read(tree)
        wanted = {name: expected.get(name, "") for name in now}
        check(now == wanted, "after %s the titles read %r, as drawn %r" % (item, now, wanted))
        # Told only of the titles whose order changed, each with its new order.
        moved = {name: d for name, d in wanted.items() if d != before.get(name)}
        told = {source.name: source.description for source in heard}
        check(told == moved, "after %s a reader holding the titles is told %r: %r" % (item, moved, told))
        before = now
    print("screenshots in", SHOTS)


if __name__ == "__main__":
    sys.exit(run_on_outline(sort_orders, window_manager=True))
