#!/usr/bin/env python3
"""The ruler's indent and tab markers as a screen reader meets them, through AT-SPI, real keys and a real drag.

Usage: ruler_markers.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3: notes in the
pane, the first row selected) under a window manager, puts the keys in the
note pane (Ctrl+') and shows the ruler (the reader's press on Show Ruler).
The ruler reads as a panel named "Ruler" holding one slider per marker it
draws, named by its kind, valued where it is drawn in the ruler's unit; a
reader's new value moves the marker (one Ctrl+Z puts it back), as its increase and
decrease actions step it, and a marker
dragged with the mouse is heard moving; a tab's actions change its kind or
delete it, as its menu does, and the reader hears it.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, press, pump, run_on_outline, wait_for

INDENTS = ["First line head indent", "Head indent", "Tail indent"]
TABS = {"Left Tab", "Right Tab", "Center Tab", "Decimal Tab"}
# The ruler's units, as its pop-up names them, in points.
POINTS_PER_UNIT = {"in": 72.0, "cm": 28.35, "pt": 1.0, "pc": 12.0}


def press_menu_item(app, *path):
    """The reader's press on the item at path (menu titles, then the item) of the menu bar."""
    node = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR)
    for name in path:
        if node is None:
            break
        # A title holds its menu, whose items are the next step.
        items = node.getChildAtIndex(0) if node.getRole() != pyatspi.ROLE_MENU_BAR and node.childCount == 1 else node
        node = next((items.getChildAtIndex(i) for i in range(items.childCount)
                     if items.getChildAtIndex(i).name == name), None)
    if not check(node is not None, "the menus have %s" % " > ".join(path)):
        return False
    node.queryAction().doAction(0)
    return True


def shot(name):
    """The screen as a person sees it, to look at beside what the reader heard."""
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], capture_output=True)


def shown_ruler(app):
    """The ruler once Format > Text > Show Ruler has shown it, read as a panel named Ruler; None (a failed check) if not."""
    if not press_menu_item(app, "Format", "Text", "Show Ruler"):
        return None
    pump(2.0)
    ruler = wait_for(lambda: pyatspi.findDescendant(
        app, lambda n: n is not None and n.name == "Ruler" and n.getRole() == pyatspi.ROLE_PANEL), 10)
    return ruler if check(ruler is not None, "the ruler reads as a panel named Ruler") else None


def sliders(ruler):
    return [ruler.getChildAtIndex(i) for i in range(ruler.childCount)
            if ruler.getChildAtIndex(i).getRole() == pyatspi.ROLE_SLIDER]


def extents(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def read_ruler(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.0)
    press("ctrl+apostrophe")
    pump(1.0)
    ruler = shown_ruler(app)
    if not ruler:
        return
    box = extents(ruler)
    units = pyatspi.findDescendant(ruler, lambda n: n is not None and n.getRole() == pyatspi.ROLE_COMBO_BOX)
    unit = units.name if units else None
    if not check(unit in POINTS_PER_UNIT, "the ruler's units pop-up reads a unit: %r" % unit):
        return
    inch = 72.0 / POINTS_PER_UNIT[unit]
    marks = sliders(ruler)
    names = [m.name for m in marks]
    check(names[:3] == INDENTS and names[3:] and set(names[3:]) <= TABS,
          "a slider per marker, indents then tabs, named by kind: %r" % names)
    if len(marks) < 4:
        return

    # Each reads where it is drawn: inside the band, left to right as its value grows, in the ruler's unit.
    drawn = []
    for mark in marks:
        value = mark.queryValue()
        rect = extents(mark)
        state = mark.getState()
        check(state.contains(pyatspi.STATE_SHOWING) and rect.width > 0
              and box.x <= rect.x and rect.x + rect.width <= box.x + box.width + 8
              and box.y <= rect.y and rect.y + rect.height <= box.y + box.height,
              "%s drawn inside the ruler: %r in %r" % (mark.name, (rect.x, rect.y, rect.width, rect.height),
                                                        (box.x, box.y, box.width, box.height)))
        check(value.minimumValue == 0 and value.maximumValue > 0
              and 0 <= value.currentValue <= value.maximumValue and value.minimumIncrement > 0,
              "%s has a value in its range: %r" % (mark.name, (value.minimumValue, value.currentValue,
                                                              value.maximumValue, value.minimumIncrement)))
        check(mark.description.endswith(" " + unit), "%s says its unit: %r" % (mark.name, mark.description))
        drawn.append((value.currentValue, rect.x + rect.width / 2.0, mark.name))
    tabs = sorted(d for d in drawn if d[2] in TABS)
    check([d[1] for d in tabs] == sorted(d[1] for d in tabs) and tabs[0][1] < tabs[-1][1],
          "the tabs lie left to right as their values grow: %r" % tabs)
    tail = marks[2].queryValue()
    check(abs(tail.currentValue - tail.maximumValue) < 1e-6 and drawn[2][1] > tabs[-1][1] - 1,
          "the tail indent reads at the range's end, where it is drawn: %r" % (drawn[2],))

    heard = []
    pyatspi.Registry.registerEventListener(lambda e: heard.append((e.source.name, e.type)),
                                           "object:property-change:accessible-value",
                                           "object:property-change:accessible-name")

    # A reader's new value moves the head indent an inch, where the band draws it; one Ctrl+Z takes it back.
    head = marks[1]
    before = extents(head).x
    head.queryValue().currentValue = inch
    pump(1.5)
    check(abs(head.queryValue().currentValue - inch) < 1e-6, "the head indent reads an inch, %r %s: %r"
          % (inch, unit, head.queryValue().currentValue))
    moved = extents(head).x - before
    check(60 <= moved <= 110, "and is drawn an inch further right: %d pixels" % moved)
    check(("Head indent", "object:property-change:accessible-value") in heard, "the move is heard: %r" % heard)
    shot("ruler-reader-move")
    del heard[:]
    press("ctrl+z")
    pump(1.5)
    check(abs(head.queryValue().currentValue) < 1e-6 and abs(extents(head).x - before) <= 1,
          "one Ctrl+Z puts it back: %r" % head.queryValue().currentValue)
    check(("Head indent", "object:property-change:accessible-value") in heard, "and that is heard: %r" % heard)
    # The reader's step, as its increase action takes it: one step further, and back by decrease.
    value = head.queryValue()
    action = head.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if check("Increase" in names and "Decrease" in names, "an indent steps: %r" % names):
        action.doAction(names.index("Increase"))
        pump(1.0)
        check(abs(value.currentValue - value.minimumIncrement) < 1e-6 and extents(head).x > before,
              "increase moves it one step right: %r by %r" % (value.currentValue, value.minimumIncrement))
        action.doAction(names.index("Decrease"))
        pump(1.0)
        check(abs(value.currentValue) < 1e-6 and extents(head).x == before,
              "decrease takes it back: %r" % value.currentValue)

    # A tab dragged by a person with the mouse: the reader holding it hears it move.
    tab = marks[3]
    start = tab.queryValue().currentValue
    rect = extents(tab)
    x, y = rect.x + rect.width // 2, rect.y + rect.height // 2
    del heard[:]
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1"], capture_output=True)
    for step in (10, 20, 30, 36):
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + step), str(y)], capture_output=True)
        pump(0.1)
    subprocess.run(["xdotool", "mouseup", "1"], capture_output=True)
    pump(1.5)
    dragged = [m for m in sliders(ruler) if m.name in TABS]
    values = sorted(m.queryValue().currentValue for m in dragged)
    # The pixels an inch takes were measured by the head indent's move.
    expected = start + 36.0 / max(moved, 1) * inch
    check(any(abs(v - expected) < 0.03 * inch for v in values) and not any(abs(v - start) < 1e-6 for v in values),
          "the dragged tab reads where it was dropped, %.3f: %r from %r" % (expected, values, start))
    check(any(kind == "object:property-change:accessible-value" for _, kind in heard),
          "the drag is heard: %r" % heard)
    press("ctrl+z")
    pump(1.5)

    # A tab's actions, as its menu: another kind, then Delete.
    marks = sliders(ruler)
    tab = marks[3]
    action = tab.queryAction()
    actions = [action.getName(i) for i in range(action.nActions)]
    check("Delete" in actions and "Right Tab" in actions, "a tab's actions: %r" % actions)
    check("Delete" not in [marks[1].queryAction().getName(i) for i in range(marks[1].queryAction().nActions)],
          "an indent has no Delete")
    value = tab.queryValue().currentValue
    del heard[:]
    action.doAction(actions.index("Right Tab"))
    pump(1.5)
    now = [m for m in sliders(ruler) if m.name == "Right Tab"]
    check(len(now) == 1 and abs(now[0].queryValue().currentValue - value) < 1e-6,
          "the tab reads as a right tab where it was: %r" % [(m.name, m.queryValue().currentValue) for m in now])
    check(any(kind == "object:property-change:accessible-name" for _, kind in heard),
          "the new kind is heard: %r" % heard)
    shot("ruler-reader-right-tab")
    count = len(sliders(ruler))
    right = now[0] if now else tab
    action = right.queryAction()
    action.doAction([action.getName(i) for i in range(action.nActions)].index("Delete"))
    pump(1.5)
    check(len(sliders(ruler)) == count - 1 and not [m for m in sliders(ruler) if m.name == "Right Tab"],
          "Delete takes the tab away: %r" % [m.name for m in sliders(ruler)])


SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())

if __name__ == "__main__":
    sys.exit(run_on_outline(read_ruler, window_manager=True))
