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
  other; Clear Sorting takes every order back; a reader that keeps the
  outline's rows as it read them and follows the children changes it hears
  holds them in the order they now read after each choice;
- Outline > Add Column, then Remove Column, chosen with clicks: a reader
  holding the titles and every row's children is told, once on the header
  and once on each row, of the title and the cell that came, then went, at
  the place each is read (and the rows and header read one more, then one
  fewer, child).
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, choose_with_clicks, click, press, pump, run_on_outline, showing, wait_for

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


def kids(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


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
    # The rows as a reader keeps them: read once, then changed only as it is told.
    kept = [r.name for r in kids(tree)]
    places = {r.name: r.description for r in kids(tree)}

    def follow(event):
        if event.source is None or event.source.getRole() != tree.getRole() or event.source.name != tree.name:
            return
        child = event.any_data.name if event.any_data is not None else None
        if event.type.endswith(":remove") and 0 <= event.detail1 < len(kept) and kept[event.detail1] == child:
            del kept[event.detail1]
        elif event.type.endswith(":add") and 0 <= event.detail1 <= len(kept):
            kept.insert(event.detail1, child)
        else:
            kept.append(("not followed", event.type, event.detail1, child))
    pyatspi.Registry.registerEventListener(follow, "object:children-changed")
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
        told = {source.name: source.description for source in heard if source.getRole() != pyatspi.ROLE_TABLE_ROW}
        check(told == moved, "after %s a reader holding the titles is told %r: %r" % (item, moved, told))
        before = now
        rows = [r.name for r in kids(tree)]
        check(kept == rows, "after %s a reader that follows what it hears holds the rows %r: %r" % (item, rows, kept))
        # A row sorted to another place among its siblings says its new place.
        now_places = {r.name: r.description for r in kids(tree)}
        replaced = {name: d for name, d in now_places.items() if d != places.get(name)}
        told = {source.name: source.description for source in heard if source.getRole() == pyatspi.ROLE_TABLE_ROW}
        check(told == replaced, "after %s a reader is told the rows' new places %r: %r" % (item, replaced, told))
        places = now_places
    pyatspi.Registry.deregisterEventListener(follow, "object:children-changed")
    print("screenshots in", SHOTS)


def header_of(tree):
    frame = tree
    while frame.getRole() != pyatspi.ROLE_FRAME:
        frame = frame.parent
    return pyatspi.findDescendant(frame, lambda n: n is not None and n.name == "Column titles"
                                  and n.getRole() == pyatspi.ROLE_LIST)


def columns_added_and_removed(app, tree):
    activate("reader")
    pump(1.0)
    header = header_of(tree)
    rows = kids(tree)
    if not check(header is not None and rows, "the header and rows read: %r" % [r.name for r in rows]):
        return
    # The reader holds every title and every row's children, as one that walked the table.
    held = {"header": [t.name for t in kids(header)]}
    held.update({r.name: [c.name for c in kids(r)] for r in rows})
    heard = []

    def changed(event):
        source = event.source
        if source is None:
            return
        name = "header" if source.getRole() == pyatspi.ROLE_LIST else source.name
        heard.append((event.type.split(":")[-1], name, event.detail1))
    for step, menu in (("added", "Add Column"), ("removed", "Remove Column")):
        del heard[:]
        pyatspi.Registry.registerEventListener(changed, "object:children-changed")
        if not choose_with_clicks(app, "Outline", menu):
            pyatspi.Registry.deregisterEventListener(changed, "object:children-changed")
            return
        pump(1.5)
        # The new column's title is edited at once: Escape leaves it named as it is.
        press("Escape")
        pump(1.5)
        pyatspi.Registry.deregisterEventListener(changed, "object:children-changed")
        shot("column-" + step)
        now = {"header": [t.name for t in kids(header)]}
        now.update({r.name: [c.name for c in kids(r)] for r in rows})
        kind = "add" if step == "added" else "remove"
        for name, before in held.items():
            after = now[name]
            grew = len(after) - len(before)
            check(grew == (1 if step == "added" else -1),
                  "with a column %s, %s reads %r, was %r" % (step, name, after, before))
            # The place: the first child that differs, read after the add, held before the remove.
            place = next((i for i in range(min(len(before), len(after))) if before[i] != after[i]),
                         min(len(before), len(after)))
            told = [(k, at) for k, source, at in heard if source == name and k in ("add", "remove")]
            check(told == [(kind, place)], "with a column %s, %s is told %r: %r" % (step, name, [(kind, place)], told))
        if step == "added":
            check("Untitled #1" in now["header"], "the new column's title reads: %r" % now["header"])
        held = now
    print("screenshots in", SHOTS)


def all_parts(app, tree):
    sort_orders(app, tree)
    columns_added_and_removed(app, tree)


if __name__ == "__main__":
    sys.exit(run_on_outline(all_parts, window_manager=True))
