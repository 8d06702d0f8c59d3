#!/usr/bin/env python3
"""A column's type and formats as a reader meets them in the Outline menu and the Column Type inspector.

Usage: column_types.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3) under a window
manager and, through AT-SPI, screenshots and real X clicks and keys:
- a click on the Effort column's title, then Outline > Column Type opened
  with clicks: the submenu's title, where the arrow keys are, reads focused
  and focusable (it read focused yet not focusable); its choices read as
  check boxes, available as drawn, Duration alone checked; Down moves onto
  Rich Text, read focused and focusable;
- Window > Column Type Inspector with Effort, then Due chosen: each format
  pop-up (duration, date) reads labelled by the label drawn to its left on
  its line, "Format:" (the duration one had no label: a reader heard only
  "Work Time"), as the Type and Summary pop-ups are by theirs.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, click, descendants, press, pump, run_on_outline, showing, wait_for

TYPES = ["Rich Text", "Checkbox", "Date", "Duration", "Pop-up List", "Number"]


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], capture_output=True)


def menu_bar(app):
    return pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR and showing(n))


def column_title(tree, name):
    return pyatspi.findDescendant(tree.parent, lambda n: n is not None and n.name == name and showing(n) and n.getRole()
                                  in (pyatspi.ROLE_COLUMN_HEADER, pyatspi.ROLE_TABLE_COLUMN_HEADER))


def choose_column(tree, name):
    activate("reader")
    pump(0.5)
    title = column_title(tree, name)
    if not check(title is not None, "the outline has a %s column title" % name):
        return False
    click(title)
    pump(1.0)
    return True


def reading(node):
    state = node.getState()
    return (node.getRoleName(), state.contains(pyatspi.STATE_FOCUSED), state.contains(pyatspi.STATE_FOCUSABLE),
            state.contains(pyatspi.STATE_ENABLED), state.contains(pyatspi.STATE_CHECKED))


def column_type_menu(app, tree):
    if not choose_column(tree, "Effort"):
        return
    outline = pyatspi.findDescendant(menu_bar(app), lambda n: n is not None and n.name == "Outline", True)
    click(outline)
    opener = wait_for(lambda: pyatspi.findDescendant(outline, lambda n: n is not None and n.name == "Column Type"
                                                     and n.getRole() == pyatspi.ROLE_MENU_ITEM and showing(n)), 10)
    if not check(opener is not None, "the Outline menu shows Column Type"):
        press("Escape")
        return
    click(opener)
    submenu = wait_for(lambda: next((c for c in (opener.getChildAtIndex(i) for i in range(opener.childCount))
                                     if c is not None and showing(c)), None), 10)
    pump(1.0)
    shot("column-type-menu")
    if check(submenu is not None, "a click on Column Type opens its menu"):
        check(reading(opener)[1:3] == (True, True), "the submenu's title reads (focused, focusable) %r"
              % (reading(opener)[1:3],))
        items = {c.name: reading(c) for c in (submenu.getChildAtIndex(i) for i in range(submenu.childCount))}
        expected = {name: ("check box", False, True, True, name == "Duration") for name in TYPES}
        check(items == expected, "the column types read as drawn for Effort: %r" % items)
        press("Down")
        pump(1.0)
        first = submenu.getChildAtIndex(0)
        check(first.name == "Rich Text" and reading(first)[1:3] == (True, True),
              "Down reads Rich Text (focused, focusable): %r" % (reading(first),))
    press("Escape")
    press("Escape")
    pump(1.0)


def labelled_by(node):
    """The names of what node reads labelled by, and whether each shows left of it on its line."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    labels = []
    for relation in node.getRelationSet():
        if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
            continue
        for i in range(relation.getNTargets()):
            label = relation.getTarget(i)
            e = label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            beside = showing(label) and e.x + e.width <= box.x and e.y < box.y + box.height and box.y < e.y + e.height
            labels.append((label.name, beside))
    return labels


def format_popups(app, tree):
    inspector = None
    # (column, the format pop-up's value as drawn for it)
    for column, value in (("Effort", "Work Time"), ("Due", None)):
        if not choose_column(tree, column):
            continue
        if inspector is None:
            bar = menu_bar(app)
            window_menu = pyatspi.findDescendant(bar, lambda n: n is not None and n.name == "Window", True)
            click(window_menu)
            item = wait_for(lambda: pyatspi.findDescendant(window_menu, lambda n: n is not None and showing(n)
                                                           and n.name == "Column Type Inspector"), 10)
            if not check(item is not None, "the Window menu shows Column Type Inspector"):
                press("Escape")
                return
            click(item)
            inspector = wait_for(lambda: pyatspi.findDescendant(app, lambda n: n is not None and n.name == "Inspector"
                                                                and n.getRole() == pyatspi.ROLE_FRAME and showing(n),
                                                                True), 15)
            if not check(inspector is not None, "the Column Type inspector shows"):
                return

        def popups():
            return sorted((n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y, n) for n in descendants(inspector)
                          if n.getRole() == pyatspi.ROLE_COMBO_BOX and showing(n)
                          and n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y > type_top())

        def type_top():
            heading = pyatspi.findDescendant(inspector, lambda n: n is not None and n.name == "Column Type"
                                             and n.getRole() == pyatspi.ROLE_PUSH_BUTTON and showing(n))
            return heading.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y if heading else 1 << 30
        shown = wait_for(lambda: len(popups()) >= 3 and popups(), 10) or popups()
        shot("column-type-inspector-" + column)
        read = [(n.name, labelled_by(n)) for _, n in shown]
        if not check(len(read) == 3, "the Column Type pane shows Type, Summary and %s's format: %r" % (column, read)):
            continue
        expected = [("Type:", True)], [("Summary:", True)], [("Format:", True)]
        check(tuple(labels for _, labels in read) == expected and (value is None or read[2][0] == value),
              "for %s each pop-up reads labelled by the label drawn beside it: %r" % (column, read))


def run(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.5)
    column_type_menu(app, tree)
    format_popups(app, tree)


SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())

if __name__ == "__main__":
    sys.exit(run_on_outline(run, window_manager=True))
