#!/usr/bin/env python3
"""What a reader walking the document window by keys meets, set against what it draws.

Usage: window_walk.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3) under a window
manager and, through AT-SPI and real X keys and clicks:
- the menus filled as they open (New From Template, Keep Sorted, Sort Once,
  Column Type) read their items while closed, the same objects each time a
  reader asks; opened with clicks, each draws what was read (names, toggles,
  checks, dimming);
- the outline reads focusable as well as focused, and the frame round it is
  not read focused beside it; Tab to the column titles and Shift+Tab back
  land on the outline again;
- a cell scrolled out of the outline's sight (the Cost column lies past the
  window's right edge) does not read as showing; every cell in sight does;
- the divider between the outline and the note pane, and the drawer's, read
  as named separators where they are drawn; nothing showing in the window
  reads as an object of no known role;
- the toolbar's dimmed action pop-up reads disabled and is no Tab stop;
- Format > Heading > Numeric on the first row: the row reads its number
  before its topic, as the window draws it, and the rows without one do not;
  the reader is told the row's new name, once (it kept the old one);
- Alt+O then Escape: the menu bar keeps the keys on Format (Down reopens it),
  reads Format focused and draws it highlighted as while its menu shows;
  Escape again, or a click on the toolbar's Drawer (a button that takes no
  focus), gives the keys back to the outline, which reads focused, with no
  title drawn highlighted and Down moving the outline's selection; before
  that, the pointer resting on a title neither draws it nor reads it focused.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, click, descendants, press, pump, run_on_outline, showing, wait_for

SUBMENUS = [("File", "New From Template"), ("Outline", "Keep Sorted"), ("Outline", "Sort Once"),
            ("Outline", "Column Type")]


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], capture_output=True)


def menu_bar(app):
    return pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR and showing(n))


def title_of(app, title):
    bar = menu_bar(app)
    return bar and pyatspi.findDescendant(bar, lambda n: n is not None and n.name == title, True)


def child_named(menu, name):
    return next((menu.getChildAtIndex(i) for i in range(menu.childCount) if menu.getChildAtIndex(i).name == name), None)


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def reading(item):
    """(name, role, checked, enabled) of a menu item as a reader hears it."""
    state = item.getState()
    return (item.name, item.getRoleName(), state.contains(pyatspi.STATE_CHECKED), state.contains(pyatspi.STATE_ENABLED))


def focused_in(frame):
    return [(n.getRoleName(), n.name) for n in descendants(frame)
            if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSED)]


def frame_of(tree):
    frame = tree
    while frame.getRole() != pyatspi.ROLE_FRAME:
        frame = frame.parent
    return frame


def submenus_read_closed_as_drawn(app, tree):
    closed = {}
    for title, name in SUBMENUS:
        top = title_of(app, title)
        menu = top and top.getChildAtIndex(0)
        opener = menu and child_named(menu, name)
        if not check(opener is not None and not showing(menu), "closed %s has %s" % (title, name)):
            continue
        submenu = opener.getChildAtIndex(0)
        items = children(submenu) if submenu else []
        closed[name] = [reading(item) for item in items]
        check(any(entry[0] for entry in closed[name]), "closed %s > %s reads its items: %r" % (title, name, closed[name]))
        # Asked again, the reader finds the very objects it already holds.
        again = children(opener.getChildAtIndex(0))
        check([n.path for n in again] == [n.path for n in items],
              "asked again, closed %s > %s gives the same objects" % (title, name))
    for title, name in SUBMENUS:
        if name not in closed:
            continue
        activate("reader")
        pump(0.5)
        click(title_of(app, title))
        menu = wait_for(lambda: next((c for c in children(title_of(app, title)) if showing(c)), None), 10)
        opener = menu and child_named(menu, name)
        if not check(opener is not None, "a click on %s opens it, with %s" % (title, name)):
            press("Escape")
            continue
        pump(0.5)
        click(opener)
        submenu = wait_for(lambda: opener.childCount and showing(opener.getChildAtIndex(0)) and opener.getChildAtIndex(0),
                           10)
        pump(1.0)
        shot("submenu-" + name.replace(" ", "-"))
        drawn = [reading(item) for item in children(submenu)] if submenu else None
        check(drawn == closed[name], "open, %s > %s draws %r; closed, it read %r" % (title, name, drawn, closed[name]))
        for _ in range(3):
            press("Escape")
            pump(0.4)


def outline_focus(app, tree):
    frame = frame_of(tree)
    activate("reader")
    pump(1.0)
    state = tree.getState()
    check(state.contains(pyatspi.STATE_FOCUSABLE) and state.contains(pyatspi.STATE_FOCUSED),
          "the outline reads focusable and focused")
    focused = focused_in(frame)
    check(focused == [("tree", "Outline"), ("table row", tree.getChildAtIndex(0).name)],
          "only the outline and its selected row read focused: %r" % focused)
    press("Tab")
    pump(1.0)
    away = focused_in(frame)
    press("shift+Tab")
    pump(1.0)
    back = focused_in(frame)
    check(away == [("list", "Column titles")] and back == focused,
          "Tab goes to the column titles %r and Shift+Tab back to the outline %r" % (away, back))


def cells_in_sight(app, tree):
    view = tree.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    read, drawn = {}, {}
    for index in range(tree.childCount):
        row = tree.getChildAtIndex(index)
        for cell in children(row):
            box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            key = "%s/%s" % (row.name[:12], cell.description or cell.name)
            drawn[key] = box.x < view.x + view.width and box.x + box.width > view.x
            read[key] = cell.getState().contains(pyatspi.STATE_SHOWING)
    check(not all(drawn.values()), "some cells lie outside the outline's sight: %r" % drawn)
    wrong = {key: read[key] for key in read if read[key] != drawn[key]}
    check(not wrong, "cells read showing as they are in sight or not, except %r" % wrong)


def dividers(app, tree):
    frame = frame_of(tree)
    activate("reader")
    pump(0.5)
    shot("window-divider")
    unknown = ["%s in %s %r" % (n.getRoleName(), n.parent.getRoleName(), n.parent.name) for n in descendants(frame)
               if showing(n) and n.getRole() == pyatspi.ROLE_UNKNOWN]
    check(not unknown, "the window shows nothing of no known role: %r" % unknown)
    outline = tree.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    note = pyatspi.findDescendant(frame, lambda n: n is not None and n.getRole() == pyatspi.ROLE_TEXT
                                  and (n.name or "").startswith("Note of") and showing(n))
    found = [n for n in descendants(frame) if showing(n) and n.getRole() == pyatspi.ROLE_SEPARATOR]
    if check(note is not None and len(found) == 1, "one separator between the outline and the note: %r"
             % [(n.name, n.getRoleName()) for n in found]):
        box = found[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        below = note.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check(found[0].name == "Divider" and outline.y + outline.height <= box.y and box.y + box.height <= below.y
              and box.width >= outline.width, "the divider reads %r at %r, between the outline %r and the note %r"
              % (found[0].name, (box.x, box.y, box.width, box.height), (outline.y, outline.height), below.y))
    # The drawer's divider, between its tabs and the style palette.
    drawer = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                    and n.name == "Drawer")
    if not check(drawer is not None, "the toolbar has Drawer"):
        return
    click(drawer)
    pump(2.0)
    shot("drawer-divider")
    named = wait_for(lambda: [(n.name, n.getRoleName()) for n in descendants(app) if showing(n)
                              and n.getRole() in (pyatspi.ROLE_SEPARATOR, pyatspi.ROLE_UNKNOWN)
                              and n not in found], 10)
    check(named == [("Divider", "separator")], "the drawer's divider reads %r" % named)
    click(drawer)
    pump(1.5)


def action_popup(app, tree):
    button = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                    and n.name == "Action" and showing(n))
    if not check(button is not None, "the toolbar shows Action"):
        return
    state = button.getState()
    check(not state.contains(pyatspi.STATE_ENABLED) and not state.contains(pyatspi.STATE_FOCUSABLE),
          "the dimmed action pop-up reads (enabled, focusable) %r, drawn dimmed"
          % ((state.contains(pyatspi.STATE_ENABLED), state.contains(pyatspi.STATE_FOCUSABLE)),))


def heading_numbers(app, tree):
    activate("reader")
    pump(0.5)
    press("Home")
    pump(0.5)
    bar = menu_bar(app)
    format_menu = title_of(app, "Format")
    click(format_menu)
    heading = wait_for(lambda: pyatspi.findDescendant(format_menu, lambda n: n is not None and n.name == "Heading"
                                                      and showing(n)), 10)
    if not check(heading is not None, "Format shows Heading"):
        press("Escape")
        return
    click(heading)
    numeric = wait_for(lambda: pyatspi.findDescendant(heading, lambda n: n is not None and n.name == "Numeric"
                                                      and showing(n)), 10)
    if not check(numeric is not None and bar is not None, "Heading shows Numeric"):
        for _ in range(3):
            press("Escape")
        return
    heard = []

    def named(event):
        if event.source is not None and event.source.getRole() == pyatspi.ROLE_TABLE_ROW:
            heard.append((event.source.parent.name, event.source.name))
    pyatspi.Registry.registerEventListener(named, "object:property-change:accessible-name")
    click(numeric)
    pump(1.5)
    pyatspi.Registry.deregisterEventListener(named, "object:property-change:accessible-name")
    shot("heading-numbers")
    rows = [tree.getChildAtIndex(i).name for i in range(min(tree.childCount, 3))]
    check(rows == ["1 Write the yearly report", "Shopping (collapsed)", "Plan the trip"],
          "the numbered row reads its number as drawn: %r" % rows)
    # The Sections drawer's outline has the row too; the document's outline tells its own once.
    check([name for outline, name in heard if outline == tree.name] == ["1 Write the yearly report"],
          "the reader is told the numbered row's new name, once: %r" % heard)


def title_fill(title, background=None):
    """(share of the title's pixels far from background, the crop's most common colour) as drawn now."""
    box = title.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    raw = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (box.width, box.height, box.x, box.y),
                          "-depth", "8", "rgb:-"], capture_output=True).stdout
    pixels = [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)]
    if not pixels:
        return 0.0, None
    common = max(set(pixels), key=pixels.count)
    background = background or common
    far = sum(1 for p in pixels if sum(abs(a - b) for a, b in zip(p, background)) > 60)
    return far / len(pixels), common


def keys_on(frame):
    """What reads focused in the window: ("menu", title) for the menu bar's title, else the outline or others."""
    focused = focused_in(frame)
    if ("menu bar", "") in focused:
        return [("menu",) + entry[1:] for entry in focused if entry[0] == "menu item"] or [("menu bar",)]
    return focused


def menu_bar_keys_drawn(app, tree):
    """The menu bar's title that has the keys is drawn so; once the keys go back, no title is."""
    frame = frame_of(tree)
    title = title_of(app, "Format")
    drawer = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                    and n.name == "Drawer")
    if not check(title is not None and drawer is not None, "the window has Format and Drawer"):
        return
    activate("reader")
    outline = tree.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    # The pointer rests on the outline: a title under it would follow it rather than the keys.
    subprocess.run(["xdotool", "mousemove", "--sync", str(outline.x + outline.width // 2),
                    str(outline.y + outline.height // 2)], capture_output=True)
    pump(1.0)
    idle, background = title_fill(title)
    check(keys_on(frame)[:1] == [("tree", "Outline")] and idle < 0.4,
          "before Alt+O the outline has the keys %r and Format is drawn plain (%.2f of it inked)"
          % (keys_on(frame), idle))
    # The pointer resting on a title, no button pressed: the keys stay in the outline, no title drawn or read.
    view = title_of(app, "View")
    box = view.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2)],
                   capture_output=True)
    pump(1.5)
    hovered, _ = title_fill(view, background)
    check(keys_on(frame)[:1] == [("tree", "Outline")] and ("menu item", "View") not in keys_on(frame)
          and hovered < 0.4, "with the pointer on View the outline keeps the keys %r, View drawn plain (%.2f of it)"
          % (keys_on(frame), hovered))
    subprocess.run(["xdotool", "mousemove", "--sync", str(outline.x + outline.width // 2),
                    str(outline.y + outline.height // 2)], capture_output=True)
    pump(1.0)
    press("alt+o")
    opened = wait_for(lambda: title.childCount and showing(title.getChildAtIndex(0)), 10)
    pump(1.0)
    open_fill, _ = title_fill(title, background)
    check(opened and open_fill > 0.7, "Alt+O opens Format, drawn highlighted (%.2f of it)" % open_fill)
    press("Escape")
    pump(1.5)
    shot("menu-bar-keys-kept")
    kept, _ = title_fill(title, background)
    check(keys_on(frame) == [("menu", "Format")] and not showing(title.getChildAtIndex(0)),
          "after Escape the menu bar keeps the keys on Format, its menu closed: %r" % keys_on(frame))
    check(kept > 0.7, "Format, which has the keys, is drawn highlighted as while its menu shows: %.2f of it, "
          "%.2f open" % (kept, open_fill))
    press("Down")
    reopened = wait_for(lambda: showing(title.getChildAtIndex(0)), 10)
    check(reopened, "Down reopens Format")
    press("Escape")
    pump(1.0)
    press("Escape")
    pump(1.5)
    back, _ = title_fill(title, background)
    check(keys_on(frame)[:1] == [("tree", "Outline")] and back < 0.4,
          "Escape again gives the keys back to the outline %r, Format drawn plain (%.2f of it)"
          % (keys_on(frame), back))
    # Kept on Format again, then a click on a button that takes no focus.
    press("alt+o")
    wait_for(lambda: showing(title.getChildAtIndex(0)), 10)
    pump(1.0)
    press("Escape")
    pump(1.0)
    check(keys_on(frame) == [("menu", "Format")], "Alt+O, Escape: the keys are on Format again: %r" % keys_on(frame))
    click(drawer)
    pump(2.0)
    shot("menu-bar-keys-after-drawer")
    after, _ = title_fill(title, background)
    check(keys_on(frame)[:1] == [("tree", "Outline")] and after < 0.4,
          "a click on Drawer gives the keys back to the outline %r, Format drawn plain (%.2f of it)"
          % (keys_on(frame), after))
    selected = [n.name for n in children(tree) if n.getState().contains(pyatspi.STATE_SELECTED)]
    press("Down")
    pump(1.0)
    moved = [n.name for n in children(tree) if n.getState().contains(pyatspi.STATE_SELECTED)]
    check(selected and moved and moved != selected and not showing(title.getChildAtIndex(0)),
          "then Down moves the outline's selection %r to %r, opening no menu" % (selected, moved))


def run(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.5)
    outline_focus(app, tree)
    cells_in_sight(app, tree)
    action_popup(app, tree)
    dividers(app, tree)
    submenus_read_closed_as_drawn(app, tree)
    heading_numbers(app, tree)
    menu_bar_keys_drawn(app, tree)


SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())

if __name__ == "__main__":
    sys.exit(run_on_outline(run, window_manager=True))
