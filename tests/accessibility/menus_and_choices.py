#!/usr/bin/env python3
"""Toggles in the menus, a pop-up cell's choices, and the frame around the outline, as a reader meets them.

Usage: menus_and_choices.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3) under a window
manager and, through AT-SPI and real X clicks and keys:
- before any menu has opened, walks the menu bar's tree as a reader browses
  it: the View and Format toggles read as checkable and checked as their menus
  draw them, Outline > Unhoist reads disabled as the toolbar's Unhoist is
  drawn, View's row states item reads the title its menu shows, and each menu
  opened with a click draws what was read; after a click on the toolbar's
  Drawer and the reader's press on the closed Notes Inline, the closed menu
  follows;
- opens the View and Format menus from the menu bar: each item drawn with a
  check mark when on reads as something that can be checked, on or off as
  drawn, so that a reader says "not checked" for a toggle that is off; plain
  commands read as plain menu items;
- chooses View > Notes Inline with a click: reopened, the menu reads it
  checked and Notes in Pane not;
- clicks the first row's Status cell: its menu of choices shows as a pop-up
  menu of the application, each choice named as drawn (the blank one as
  "None") and only the cell's value checked, and on it; the reader's press on another choice takes it, the cell reads it,
  and the menu is gone from the tree;
- a right click on a row shows its menu in the tree too, while it shows;
- the document window has no focusable panel without a name.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, click, descendants, press, pump, run_on_outline, showing, wait_for

CHECKABLE_ROLES = (pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM)

# (menu, item, drawn checked: True, False, or None for a plain command) in the reader fixture's window.
MENU_ITEMS = [
    ("View", "Notes in Pane", True),
    ("View", "Notes Inline", False),
    ("View", "Show Attachment Tags", True),
    ("View", "Hide Attachment Tags", False),
    ("View", "Fold Row Text", False),
    ("View", "Show Full Row Text", True),
    ("View", "Edit Note", None),
    ("View", "Show Sections", None),
    ("Format", "Automatic Level Styles", True),
    ("Format", "Clear Styles", None),
]


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], capture_output=True)


def checkable(node):
    return node.getRole() in CHECKABLE_ROLES or node.getState().contains(pyatspi.STATE_CHECKABLE)


def open_menu(app, title):
    """The menu bar's menu title, opened with a click; None when it does not show."""
    bar = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR and showing(n))
    opener = bar and pyatspi.findDescendant(bar, lambda n: n is not None and n.name == title, True)
    if not check(opener is not None, "the menu bar has %s" % title):
        return None
    activate("reader")
    pump(0.5)
    click(opener)
    menu = wait_for(lambda: next((c for c in (opener.getChildAtIndex(i) for i in range(opener.childCount))
                                  if c is not None and showing(c)), None), 10)
    pump(1.0)
    return menu if check(menu is not None, "a click on %s opens it" % title) else None


def item_of(menu, name):
    return next((n for n in descendants(menu) if n.name == name and showing(n) and n.getRole() in
                 CHECKABLE_ROLES + (pyatspi.ROLE_MENU_ITEM,)), None)


def menu_bar(app):
    return pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR and showing(n))


def closed_item(app, title, name):
    """The item of the menu bar's menu title, read from the tree with the menu closed."""
    opener = pyatspi.findDescendant(menu_bar(app), lambda n: n is not None and n.name == title, True)
    menu = opener and opener.getChildAtIndex(0)
    if menu is None or showing(menu):
        return None
    return next((menu.getChildAtIndex(i) for i in range(menu.childCount) if menu.getChildAtIndex(i).name == name), None)


def reading(node):
    """(checkable, checked, enabled) as a reader hears an item."""
    state = node.getState()
    return checkable(node), state.contains(pyatspi.STATE_CHECKED), state.contains(pyatspi.STATE_ENABLED)


def closed_menus_read_as_they_will_show(app, tree):
    """A reader browsing the menu bar's tree without opening a menu hears what the menus will draw."""
    # Nothing has opened a menu yet: read each item with its menu closed.
    entries = [(title, name) for title, name, _ in MENU_ITEMS] + [("Outline", "Unhoist"), ("Outline", "Hoist")]
    read = {}
    for title, name in entries:
        item = closed_item(app, title, name)
        read[(title, name)] = reading(item) if item else None
    toggles = {(title, name): read[(title, name)] and read[(title, name)][:2] for title, name, _ in MENU_ITEMS}
    check(toggles == {(title, name): (drawn is not None, bool(drawn)) for title, name, drawn in MENU_ITEMS},
          "closed menus read their toggles (checkable, checked) as drawn: %r" % toggles)
    toolbar = {n.name: n.getState().contains(pyatspi.STATE_ENABLED) for n in descendants(app)
               if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name in ("Hoist", "Unhoist")}
    check(toolbar == {"Hoist": True, "Unhoist": False}, "the toolbar draws Hoist on and Unhoist off: %r" % toolbar)
    hoisting = {name: read[("Outline", name)] and read[("Outline", name)][2] for name in ("Hoist", "Unhoist")}
    check(hoisting == toolbar, "closed Outline reads Hoist and Unhoist enabled as the toolbar draws them: %r" % hoisting)
    titles = [closed_item(app, "View", n) is not None for n in ("Hide Status Checkboxes", "Show Row States")]
    check(titles == [True, False], "closed View's row states item reads the title it shows (Hide Status Checkboxes): %r"
          % titles)
    # Opened, each menu draws what was read.
    for title in ("View", "Format", "Outline"):
        menu = open_menu(app, title)
        if menu is None:
            continue
        drawn = {(t, name): reading(item_of(menu, name)) if item_of(menu, name) else None
                 for t, name in entries if t == title}
        check(drawn == {key: value for key, value in read.items() if key[0] == title},
              "open, %s draws %r; closed, it read %r" % (title, drawn, {k: v for k, v in read.items() if k[0] == title}))
        press("Escape")
        pump(0.5)
        press("Escape")
        pump(0.5)

    # The state changes without the menu: a real click on the toolbar's Drawer, the reader's press on an item.
    drawer = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                    and n.name == "Drawer")
    if check(drawer is not None, "the toolbar has Drawer"):
        activate("reader")
        click(drawer)
        pump(2.0)
        check(closed_item(app, "View", "Hide Sections") is not None and closed_item(app, "View", "Show Sections") is None,
              "with the drawer out, closed View reads Hide Sections")
    inline = closed_item(app, "View", "Notes Inline")
    if check(inline is not None, "closed View has Notes Inline"):
        inline.queryAction().doAction(0)
        pump(1.5)
    after = {name: reading(closed_item(app, "View", name)) for name in ("Notes Inline", "Notes in Pane")
             if closed_item(app, "View", name) is not None}
    check(after == {"Notes Inline": (True, True, True), "Notes in Pane": (True, False, True)},
          "after the reader chose Notes Inline, closed View reads %r" % after)
    # Opened, the menu draws what was read.
    menu = open_menu(app, "View")
    if menu is not None:
        shot("menu-View-read-closed")
        drawn = {name: reading(item_of(menu, name)) for name in ("Notes Inline", "Notes in Pane")
                 if item_of(menu, name) is not None}
        check(drawn == after, "open, View draws %r as read closed %r" % (drawn, after))
        check(item_of(menu, "Hide Sections") is not None, "open, View shows Hide Sections")
        press("Escape")
        pump(0.5)
        press("Escape")
        pump(0.5)
    # Back as they were, for the checks of the opened menus.
    inline_pane = closed_item(app, "View", "Notes in Pane")
    if inline_pane is not None:
        inline_pane.queryAction().doAction(0)
        pump(1.0)
    if drawer is not None:
        activate("reader")
        click(drawer)
        pump(2.0)


def toggles_read_as_checkable(app, tree):
    for title in ("View", "Format"):
        menu = open_menu(app, title)
        if menu is None:
            continue
        shot("menu-" + title)
        for _, name, drawn in (entry for entry in MENU_ITEMS if entry[0] == title):
            item = item_of(menu, name)
            if not check(item is not None, "%s shows %s" % (title, name)):
                continue
            read = (item.getRoleName(), checkable(item), item.getState().contains(pyatspi.STATE_CHECKED))
            expected = (drawn is not None, bool(drawn))
            check(read[1:] == expected, "%s > %s reads as %r (checkable, checked), drawn %s" % (
                title, name, read, "a plain command" if drawn is None else "checked" if drawn else "unchecked"))
        press("Escape")
        pump(0.5)
        press("Escape")
        pump(0.5)


def toggle_follows_the_choice(app, tree):
    menu = open_menu(app, "View")
    item = menu and item_of(menu, "Notes Inline")
    if not check(item is not None, "View shows Notes Inline"):
        return
    click(item)
    pump(1.5)
    menu = open_menu(app, "View")
    if menu is None:
        return
    shot("menu-View-after")
    read = {name: (checkable(node), node.getState().contains(pyatspi.STATE_CHECKED))
            for name, node in ((name, item_of(menu, name)) for name in ("Notes Inline", "Notes in Pane")) if node}
    check(read == {"Notes Inline": (True, True), "Notes in Pane": (True, False)},
          "after Notes Inline was chosen, the menu reads %r" % read)
    press("Escape")
    pump(0.5)
    press("Escape")
    pump(0.5)


def popups(app):
    return [app.getChildAtIndex(i) for i in range(app.childCount)
            if app.getChildAtIndex(i) is not None and app.getChildAtIndex(i).getRole() == pyatspi.ROLE_POPUP_MENU]


def status_choices(app, tree):
    activate("reader")
    pump(1.0)
    row = tree.getChildAtIndex(0)
    status = next((row.getChildAtIndex(i) for i in range(row.childCount)
                   if row.getChildAtIndex(i).getRole() == pyatspi.ROLE_COMBO_BOX), None)
    if not check(status is not None and status.name == "Closed", "the first row's Status reads Closed: %r"
                 % (status.name if status else None)):
        return
    click(status)
    menu = wait_for(lambda: next(iter(popups(app)), None), 10)
    pump(1.0)
    shot("status-choices")
    if not check(menu is not None, "a click on the Status cell shows its choices as a pop-up menu of the application"):
        return
    choices = [(n.name, checkable(n), n.getState().contains(pyatspi.STATE_CHECKED))
               for n in (menu.getChildAtIndex(i) for i in range(menu.childCount))]
    check(choices == [("None", True, False), ("Open", True, False), ("Waiting", True, False), ("Closed", True, True)],
          "the choices read as drawn, the cell's value checked: %r" % choices)
    on = [n.name for n in descendants(menu) if n is not menu and n.getState().contains(pyatspi.STATE_FOCUSED)]
    check(on == ["Closed"], "the menu opens on the cell's value: %r" % on)
    # A person's Up, then the reader's press on the choice above.
    press("Up")
    pump(1.0)
    on = [n.name for n in descendants(menu) if n is not menu and n.getState().contains(pyatspi.STATE_FOCUSED)]
    check(on == ["Waiting"], "Up moves to Waiting: %r" % on)
    menu.getChildAtIndex(1).queryAction().doAction(0)
    pump(1.5)
    check(not popups(app), "the chosen menu is gone from the tree: %r" % [p.name for p in popups(app)])
    row = tree.getChildAtIndex(0)
    status = next((row.getChildAtIndex(i) for i in range(row.childCount)
                   if row.getChildAtIndex(i).getRole() == pyatspi.ROLE_COMBO_BOX), None)
    check(status is not None and status.name == "Open", "the cell reads the choice: %r"
          % (status.name if status else None))


def context_menu(app, tree):
    """A right click on a row: its menu is in the tree while it shows, its commands named as drawn."""
    activate("reader")
    pump(1.0)
    box = tree.getChildAtIndex(1).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + 100), str(box.y + box.height // 2), "click", "3"],
                   capture_output=True)
    menu = wait_for(lambda: next(iter(popups(app)), None), 10)
    pump(1.0)
    shot("context-menu")
    if not check(menu is not None, "a right click on a row shows its menu as a pop-up menu of the application"):
        return
    names = [menu.getChildAtIndex(i).name for i in range(menu.childCount)]
    check(names[:3] == ["Cut", "Copy", "Paste"] and "Indent" in names, "the row's menu reads %r" % names)
    press("Escape")
    pump(1.0)
    check(not popups(app), "closed, it is gone from the tree")


def no_nameless_focusable_panel(app, tree):
    frame = tree
    while frame.getRole() != pyatspi.ROLE_FRAME:
        frame = frame.parent
    silent = ["%s in %s %r" % (n.getRoleName(), n.parent.getRoleName(), n.parent.name) for n in descendants(frame)
              if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSABLE) and not (n.name or "").strip()
              and n.getRole() in (pyatspi.ROLE_PANEL, pyatspi.ROLE_SCROLL_PANE, pyatspi.ROLE_FILLER)]
    check(not silent, "the document window has focusable panels without a name: %r" % silent)


def run(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.5)
    no_nameless_focusable_panel(app, tree)
    closed_menus_read_as_they_will_show(app, tree)
    toggles_read_as_checkable(app, tree)
    toggle_follows_the_choice(app, tree)
    status_choices(app, tree)
    context_menu(app, tree)


SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())

if __name__ == "__main__":
    sys.exit(run_on_outline(run, window_manager=True))
