#!/usr/bin/env python3
"""What a screen reader hears as rows change under keys and clicks, through AT-SPI events.

Usage: row_events.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3: "Shopping
(collapsed)" second, a closed row with a child, its checkboxes clear, its
status pop-up "Open") under a window manager, moves to that row with Down and
changes it as a person does: Space toggles its status checkbox, a click its
Done checkbox and Ctrl+Z takes that back, Ctrl+9 and Ctrl+0 expand and collapse
it, a click on its pop-up and Down, Return choose another status. Each change
must reach the reader as the event it listens for (a "checked" or "expanded"
state change of that very element, the pop-up's new name) and agree with what
the element then reads; after the pop-up's menu the row is the focus again,
not just the outline around it. Ctrl+Alt+H on "Plan the trip" names the
outline for it, as the title drawn above the rows does, and Ctrl+Alt+U names
it plainly again. Moved up, indented, outdented and moved down by keys, that
row says its new place (level, place among its siblings, parent) in a
description change the reader hears, and so it does as Ctrl+Z and Ctrl+Shift+Z
take back and redo the moves. Return then edits a new row's topic in a field named Task. Run it inside dbus-run-session and xvfb-run.
"""
import sys

import pyatspi

from corvel_ui import activate, check, click, press, pump, run_on_outline

ROW = "Shopping (collapsed)"
CHILD = "Bread"
HOISTED = "Plan the trip"


def row_named(tree, name):
    for i in range(tree.childCount):
        if tree.getChildAtIndex(i).name == name:
            return tree.getChildAtIndex(i)
    return None


def cell(row, name, role):
    for i in range(row.childCount):
        child = row.getChildAtIndex(i)
        if child.getRole() == role and (name is None or child.name == name):
            return child
    return None


def checked(node):
    return node.getState().contains(pyatspi.STATE_CHECKED)


def run_events(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.5)
    heard = []

    def listen(event):
        # Said as the reader takes it: what changed, which way, on what (and in which row).
        try:
            source = event.source
            parent = source.parent
            heard.append((event.type, event.detail1, source.getRoleName(), source.name,
                          parent.name if parent else None))
        except Exception as gone:  # an element of a menu closed meanwhile
            heard.append((event.type, event.detail1, None, None, str(gone)))
    for kind in ("object:state-changed:checked", "object:state-changed:expanded", "object:state-changed:focused",
                 "object:property-change:accessible-name"):
        pyatspi.Registry.registerEventListener(listen, kind)

    def after(action, seconds=1.5):
        heard.clear()
        action()
        pump(seconds)
        return list(heard)

    row = row_named(tree, ROW)
    if not check(row is not None, "the row %r reads: %r" % (ROW, [tree.getChildAtIndex(i).name
                                                                  for i in range(tree.childCount)])):
        return
    # The reader meets the row's cells as they are before anything changes.
    status = cell(row, "Status", pyatspi.ROLE_CHECK_BOX)
    done = cell(row, "Done", pyatspi.ROLE_CHECK_BOX)
    choice = cell(row, None, pyatspi.ROLE_COMBO_BOX)
    if not check(status and done and choice, "the row's status, Done and pop-up cells read"):
        return
    check(not checked(status) and not checked(done) and choice.name == "Open",
          "before: both clear, the pop-up %r" % choice.name)
    moved = after(lambda: press("Down"))
    check(row.getState().contains(pyatspi.STATE_SELECTED), "Down selects %r: %r" % (ROW, moved))

    # Each change: the event the reader listens for, from that element, the way it now reads.
    cases = [
        ("Space", lambda: press("space"), status, "object:state-changed:checked", True),
        ("a click on Done", lambda: click(done), done, "object:state-changed:checked", True),
        ("Ctrl+Z", lambda: press("ctrl+z"), done, "object:state-changed:checked", False),
        ("Ctrl+9", lambda: press("ctrl+9"), row, "object:state-changed:expanded", True),
        ("Ctrl+0", lambda: press("ctrl+0"), row, "object:state-changed:expanded", False),
    ]
    for label, action, node, kind, on in cases:
        events = after(action)
        state = pyatspi.STATE_CHECKED if kind.endswith("checked") else pyatspi.STATE_EXPANDED
        check(node.getState().contains(state) == on, "%s: %s %s reads %s" % (label, node.getRoleName(), node.name,
                                                                              "on" if on else "off"))
        wanted = [e for e in events if e[0] == kind and e[3] == node.name and (node is row or e[4] == ROW)]
        check(len(wanted) >= 1 and all(e[1] == int(on) for e in wanted),
              "%s: a %s event %s for %s: %r" % (label, kind, int(on), node.name, events))
        if node is row:
            shown = row_named(tree, CHILD) is not None
            check(shown == on, "%s: the child %r %s" % (label, CHILD, "shows" if on else "is hidden"))

    # A status chosen from the pop-up's menu: its new name is heard, and the row has the focus again.
    click(choice)
    pump(1.5)
    events = after(lambda: (press("Down"), press("Return")), 2.0)
    check(choice.name not in ("Open", "", "Status"), "the pop-up reads the status chosen: %r" % choice.name)
    check(any(e[0] == "object:property-change:accessible-name" and e[3] == choice.name and e[4] == ROW
              for e in events), "the pop-up's new name is heard: %r" % events)
    focus = [e for e in events if e[0] == "object:state-changed:focused" and e[1] == 1]
    check(bool(focus) and focus[-1][2] == "table row" and focus[-1][3] == ROW,
          "after the menu the focus is the row again: %r" % focus)
    check(row.getState().contains(pyatspi.STATE_FOCUSED), "and the row reads focused")

    # Hoisting: the title drawn above the rows names the outline, and the reader's focus, whose row is gone
    # from the list, is the outline so named; unhoisting names it plainly again.
    after(lambda: press("Down"))
    check(row_named(tree, HOISTED).getState().contains(pyatspi.STATE_SELECTED), "Down selects %r" % HOISTED)
    events = after(lambda: press("ctrl+alt+h"), 2.0)
    shown = [tree.getChildAtIndex(i).name for i in range(tree.childCount)]
    check(len(shown) == 1 and shown[0].startswith("Book the train"), "hoisted, the rows are its child: %r" % shown)
    check(tree.name == "Outline of " + HOISTED, "the outline is named for the hoisted row: %r" % tree.name)
    focus = [e for e in events if e[0] == "object:state-changed:focused" and e[1] == 1]
    check(bool(focus) and focus[-1][2] == "tree" and focus[-1][3] == "Outline of " + HOISTED,
          "the focus is the outline so named: %r" % focus)
    after(lambda: press("ctrl+alt+u"), 2.0)
    check(tree.name == "Outline", "unhoisted, the outline's own name again: %r" % tree.name)
    check(row_named(tree, HOISTED) is not None and row_named(tree, HOISTED).getState().contains(pyatspi.STATE_FOCUSED),
          "and the row hoisted is the focus")

    # Moving the focused row by keys: its description says its new place, and the reader hears it change
    # (or, where the row is made anew under its new parent, hears the new one take the focus).
    places = []
    pyatspi.Registry.registerEventListener(
        lambda e: (e.type.startswith("object:property-change") or e.detail1 == 1)
        and places.append((e.source.name, e.source.description)),
        "object:property-change:accessible-description", "object:state-changed:focused")
    for key, place in (("ctrl+shift+Up", "level 1, 2 of 3"),
                       ("ctrl+bracketright", "level 2, 1 of 1, in Write the yearly report"),
                       ("ctrl+bracketleft", "level 1, 2 of 3"),
                       ("ctrl+shift+Down", "level 1, 3 of 3"),
                       # Undone and redone, a move says the place it puts the row back in.
                       ("ctrl+z", "level 1, 2 of 3"),
                       ("ctrl+z", "level 2, 1 of 1, in Write the yearly report"),
                       ("ctrl+shift+z", "level 1, 2 of 3"),
                       ("ctrl+shift+z", "level 1, 3 of 3")):
        places.clear()
        after(lambda: press(key), 2.0)
        moved = row_named(tree, HOISTED)
        check(moved is not None and moved.description == place and moved.getState().contains(pyatspi.STATE_FOCUSED),
              "after %s the focused row reads its place %r: %r" % (key, place, moved and moved.description))
        check((HOISTED, place) in places, "and the reader hears it: %r" % places)

    # Return adds a row and edits its topic: the focus goes to the field editing it, named by its column
    # as the cell is (Qt's event named the bare editor, a nameless text).
    events = after(lambda: press("Return"), 2.0)
    focus = [e for e in events if e[0] == "object:state-changed:focused" and e[1] == 1]
    check(bool(focus) and focus[-1][2] == "text" and focus[-1][3] == "Task",
          "the new row's topic is edited in a field named Task: %r" % focus)


if __name__ == "__main__":
    sys.exit(run_on_outline(run_events, window_manager=True))
