#!/usr/bin/env python3
"""The column titles' sort arrows, and the order of the columns and rows, as a screen reader hears them.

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
  fewer, child);
- Due's title dragged past Effort's with the mouse, then Ctrl+Z: the titles,
  the table's columns and every row's cells read in the order drawn, a reader
  that follows the children changes it hears holds them so, and the table
  says its columns took another order;
- Ctrl+Alt+H on "Plan the trip", then Ctrl+Alt+U: a reader that held every
  row and follows what it hears holds the rows drawn, one, then all four;
- under Outline > Keep Sorted > Task, A-Z, "Plan the trip" copied and pasted
  after the last row: the copy and its child show where the order puts them,
  and a reader that follows what it hears holds them there.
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


def table_read(tree):
    """The header, rows and what a reader that walked the table holds: every title and every row's children."""
    activate("reader")
    pump(1.0)
    header = header_of(tree)
    rows = kids(tree)
    if not check(header is not None and rows, "the header and rows read: %r" % [r.name for r in rows]):
        return None
    held = {"header": [t.name for t in kids(header)]}
    held.update({r.name: [c.name for c in kids(r)] for r in rows})
    return header, rows, held


def columns_added_and_removed(app, tree):
    read_table = table_read(tree)
    if read_table is None:
        return
    header, rows, held = read_table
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


def follower(held, source_name):
    """A listener that keeps held[name] (each list of child names a reader read) as the changes it hears say."""
    def follow(event):
        source = event.source
        if source is None:
            return
        name = source_name(source)
        if name not in held:
            return
        kept = held[name]
        try:
            child = event.any_data.name if event.any_data is not None else None
        except Exception:
            child = None
        removing = event.type.endswith(":remove") and 0 <= event.detail1 < len(kept)
        # A child that went with what it stood for reads no name: only its place names it.
        if removing and (not child or kept[event.detail1] == child):
            del kept[event.detail1]
        elif event.type.endswith(":add") and 0 <= event.detail1 <= len(kept):
            kept.insert(event.detail1, child)
        else:
            kept.append(("not followed", event.type, event.detail1, child))
    return follow


def select_row(tree, name):
    """The row named name selected with a click on its topic (which edits it) and Escape; false if none reads so."""
    row = next((r for r in kids(tree) if r.name == name), None)
    if not check(row is not None, "the row %r reads: %r" % (name, [r.name for r in kids(tree)])):
        return False
    topic = next((c for c in kids(row) if c.name == name), None)
    click(topic or row)
    pump(1.0)
    press("Escape")
    pump(1.0)
    return True


def rows_reloaded(app, tree):
    """Hoisted, then unhoisted by keys: a reader that held every row and follows what it hears holds the rows drawn."""
    activate("reader")
    pump(1.0)
    if not select_row(tree, "Plan the trip"):
        return
    held = {"tree": [r.name for r in kids(tree)]}
    follow = follower(held, lambda source: "tree" if source.getRole() == tree.getRole() else None)
    pyatspi.Registry.registerEventListener(follow, "object:children-changed")
    for step, key in (("hoisted", "ctrl+alt+h"), ("unhoisted", "ctrl+alt+u")):
        press(key)
        pump(2.0)
        shot("rows-" + step)
        rows = [r.name for r in kids(tree)]
        check(len(rows) == (1 if step == "hoisted" else 4), "%s, the rows read %r" % (step, rows))
        check(held["tree"] == rows, "%s, a reader that follows what it hears holds the rows %r: %r"
              % (step, rows, held["tree"]))
    pyatspi.Registry.deregisterEventListener(follow, "object:children-changed")


def pasted_into_kept_order(app, tree):
    """A row pasted under a kept order lands where the order puts it, not where it was pasted: a reader
    that held every row and follows what it hears holds it there (and the child it brings)."""
    activate("reader")
    pump(0.5)
    path = ["Outline", "Keep Sorted", "Task, A-Z"]
    chosen = menu_item(app, path)
    if not check(chosen is not None, "%s shows" % " > ".join(path)):
        subprocess.run(["xdotool", "key", "Escape", "Escape", "Escape"], capture_output=True)
        return
    click(chosen)
    pump(1.5)
    if not select_row(tree, "Plan the trip"):
        return
    press("ctrl+c")
    pump(0.5)
    if not select_row(tree, "Write the yearly report"):
        return
    before = [r.name for r in kids(tree)]
    held = {"tree": list(before)}
    follow = follower(held, lambda source: "tree" if source.getRole() == tree.getRole() else None)
    pyatspi.Registry.registerEventListener(follow, "object:children-changed")
    press("ctrl+v")
    pump(2.0)
    pyatspi.Registry.deregisterEventListener(follow, "object:children-changed")
    shot("pasted-in-order")
    rows = [r.name for r in kids(tree)]
    copies = [i for i, name in enumerate(rows) if name == "Plan the trip"]
    check(len(copies) == 2 and copies[1] < rows.index("Write the yearly report"),
          "the copy of Plan the trip shows in the order, before the row it was pasted after: %r (was %r)"
          % (rows, before))
    check(held["tree"] == rows, "a reader that follows what it hears holds the rows %r: %r" % (rows, held["tree"]))
    print("screenshots in", SHOTS)


def column_dragged(app, tree):
    read_table = table_read(tree)
    if read_table is None:
        return
    header, rows, held = read_table
    before = list(held["header"])
    follow = follower(held, lambda source: "header" if source.getRole() == pyatspi.ROLE_LIST else source.name)
    reordered = []
    pyatspi.Registry.registerEventListener(follow, "object:children-changed")
    pyatspi.Registry.registerEventListener(lambda event: reordered.append(event.source.getRole()),
                                           "object:column-reordered")
    # Due's title dragged by the mouse past Effort's middle, and let go: the two change places as drawn.
    titles_now = kids(header)
    due = next(t for t in titles_now if t.name == "Due").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    effort = next(t for t in titles_now if t.name == "Effort").queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    y = due.y + due.height // 2
    start, end = due.x + due.width // 2, effort.x + effort.width * 3 // 4
    subprocess.run(["xdotool", "mousemove", "--sync", str(start), str(y), "mousedown", "1"], capture_output=True)
    for x in range(start, end + 1, 8):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], capture_output=True)
        pump(0.05)
    pump(0.5)
    shot("column-dragging")
    subprocess.run(["xdotool", "mouseup", "1"], capture_output=True)
    pump(1.5)
    pyatspi.Registry.deregisterEventListener(follow, "object:children-changed")
    shot("column-dragged")
    now = [t.name for t in kids(header)]
    moved = [name for name in before if name not in ("Due", "Effort")]
    moved[moved.index("Done") + 1:moved.index("Done") + 1] = ["Effort", "Due"]
    check(now == moved, "Due dragged past Effort, the titles read %r: %r" % (moved, now))
    table = tree.queryTable()
    columns = [table.getColumnDescription(c) for c in range(table.nColumns)]
    check(columns == now, "the table's columns read as the titles: %r" % columns)
    check(held["header"] == now, "a reader that follows what it hears holds the titles %r: %r"
          % (now, held["header"]))
    for row in rows:
        read = [c.name for c in kids(row)]
        check(held[row.name] == read, "a reader that follows what it hears holds %s's cells %r: %r"
              % (row.name, read, held[row.name]))
    check(reordered and all(role == tree.getRole() for role in reordered),
          "the table says its columns took another order: %r" % reordered)
    # Taken back by Ctrl+Z: the order, as drawn and as held, is the one before.
    pyatspi.Registry.registerEventListener(follow, "object:children-changed")
    del reordered[:]
    press("ctrl+z")
    pump(1.5)
    pyatspi.Registry.deregisterEventListener(follow, "object:children-changed")
    now = [t.name for t in kids(header)]
    check(now == before and held["header"] == before, "undone, the titles read %r and are held %r: %r"
          % (before, held["header"], now))
    for row in rows:
        read = [c.name for c in kids(row)]
        check(held[row.name] == read, "undone, a reader holds %s's cells %r: %r" % (row.name, read, held[row.name]))
    check(bool(reordered), "undone, the table says its columns took another order again")
    print("screenshots in", SHOTS)


def all_parts(app, tree):
    sort_orders(app, tree)
    columns_added_and_removed(app, tree)
    column_dragged(app, tree)
    rows_reloaded(app, tree)
    pasted_into_kept_order(app, tree)


if __name__ == "__main__":
    sys.exit(run_on_outline(all_parts, window_manager=True))
