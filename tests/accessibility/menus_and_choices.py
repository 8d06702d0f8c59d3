#!/usr/bin/env python3
"""Toggles in the menus, a pop-up cell's choices, and the frame around the outline, as a reader meets them.

Usage: menus_and_choices.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3) under a window
manager and, through AT-SPI and real X clicks and keys:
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
    toggles_read_as_checkable(app, tree)
    toggle_follows_the_choice(app, tree)
    status_choices(app, tree)
    context_menu(app, tree)


SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())

if __name__ == "__main__":
    sys.exit(run_on_outline(run, window_manager=True))
