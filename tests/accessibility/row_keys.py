#!/usr/bin/env python3
"""Keys in row mode and the selection they leave, with real X key events.

Usage: row_keys.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/rows.cv3: Row 1 .. Row 60,
Row 3 holding Child A and Child B, Row 1 selected) under a window manager,
presses keys with xdotool and reads the selection, the rows' order and what
shows through AT-SPI: the page keys, Home and End move the selection (Shift
extends it, Ctrl scrolls without moving it), the second bindings of Move and
Hoist that desktops leave free, and the Edit menu's mnemonics. Run it inside
dbus-run-session and xvfb-run.
"""
import sys

import pyatspi

from corvel_ui import activate, check, press, pump, run_on_outline

ROWS = ["Row 1", "Row 2", "Row 3", "Child A", "Child B"] + ["Row %d" % n for n in range(4, 61)]


def names(tree):
    return [tree.getChildAtIndex(i).name for i in range(tree.childCount)]


def selection(tree):
    rows = [tree.getChildAtIndex(i) for i in range(tree.childCount)]
    return [row.name for row in rows if row.getState().contains(pyatspi.STATE_SELECTED)]


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def first_showing(tree):
    """The first row whose top lies in the view."""
    top = extents(tree).y
    for i in range(tree.childCount):
        box = extents(tree.getChildAtIndex(i))
        if box.height > 0 and box.y >= top - 1:
            return tree.getChildAtIndex(i).name
    return None


def row_a_page_below(tree, name):
    """The row a page (the view's height) below the named row's top, as laid out now."""
    rows = names(tree)
    y = extents(tree.getChildAtIndex(rows.index(name))).y + extents(tree).height
    for i in range(tree.childCount):
        box = extents(tree.getChildAtIndex(i))
        if box.y <= y < box.y + box.height:
            return rows[i]
    return rows[-1]


def run_keys(app, tree):
    if not check(activate("rows"), "the document window shows"):
        return
    pump(1.5)
    check(names(tree) == ROWS, "the rows at start: %r" % names(tree)[:8])
    check(selection(tree) == ["Row 1"], "Row 1 selected at start: %r" % selection(tree))

    page_target = row_a_page_below(tree, "Row 1")
    check(ROWS.index(page_target) > 5, "the view shows more than a few rows (a page ends at %s)" % page_target)
    # (keys, the selection they leave, what else holds afterwards)
    cases = [
        (["End"], ["Row 60"], None),
        (["Home"], ["Row 1"], None),
        (["Page_Down"], "page", None),
        (["Page_Up"], ["Row 1"], None),
        (["shift+End"], ROWS, None),
        (["Home"], ["Row 1"], None),
        (["shift+Page_Down"], "page-extended", None),
        (["Home"], ["Row 1"], None),
        (["ctrl+Page_Down"], ["Row 1"], ("scrolled", lambda t: first_showing(t) != "Row 1")),
        (["ctrl+End"], ["Row 1"], ("at the end", lambda t: first_showing(t) not in (None, "Row 1", "Row 2"))),
        (["ctrl+Home"], ["Row 1"], ("back at the top", lambda t: first_showing(t) == "Row 1")),
        (["Down"], ["Row 2"], None),
        # Move Up and Move Down by their second bindings (Meta+Ctrl+arrows are the desktop's).
        (["ctrl+shift+Up"], ["Row 2"], ("moved up", lambda t: names(t)[:3] == ["Row 2", "Row 1", "Row 3"])),
        (["ctrl+shift+Down"], ["Row 2"], ("moved back", lambda t: names(t)[:3] == ["Row 1", "Row 2", "Row 3"])),
        (["Down"], ["Row 3"], None),
        # Hoist and Unhoist by their second bindings (Ctrl+Alt+arrows switch desktops).
        (["ctrl+alt+h"], None, ("hoisted", lambda t: names(t) == ["Child A", "Child B"])),
        (["ctrl+alt+u"], None, ("unhoisted", lambda t: names(t) == ROWS)),
        # The Edit menu opens with Alt+E and its items answer their letters: A is Select All.
        (["alt+e", "a"], ROWS, None),
    ]
    for keys, expected, after in cases:
        before = selection(tree)
        for key in keys:
            press(key)
            pump(0.6)
        pump(1.0)
        got = selection(tree)
        if expected == "page":
            check(got == [page_target], "%s from %r: %r, expected %r" % (keys, before, got, [page_target]))
        elif expected == "page-extended":
            want = ROWS[:ROWS.index(page_target) + 1]
            check(got == want, "%s from %r: %r, expected Row 1 .. %s" % (keys, before, got, page_target))
        elif expected is not None:
            check(got == expected, "%s from %r: %r, expected %r" % (keys, before, got[:6], expected[:6]))
        if after:
            what, holds = after
            check(holds(tree), "%s: %s (first showing %r, rows %r)" % (keys, what, first_showing(tree), names(tree)[:4]))


if __name__ == "__main__":
    sys.exit(run_on_outline(run_keys, window_manager=True))
