#!/usr/bin/env python3
"""A column title's menu by keys with a screen reader: opened, read, and walked.

Usage: title_menu.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3, the ruler
hidden) under a window manager. Tab from the outline goes to the column
titles, Right chooses Task (past the untitled note column, which the reader
has no title for), Done, then Due; Shift+F10 opens Due's menu as a
right press on the title does, its first item heard taking the keys and
the menu read with the title's items; Escape closes it and the keys are back
on the titles. The menu key does the same.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, press, pump, run_on_outline, wait_for

SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())

ITEMS = ["Column Type", "Summary Type", "Keep Sorted", "Clear Style"]


def title_menu(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.0)
    heard = []
    pyatspi.Registry.registerEventListener(
        lambda e: e.detail1 and heard.append((e.source.getRoleName(), e.source.name, e.source)),
        "object:state-changed:focused")
    press("Tab")
    pump(1.0)
    for _ in range(3):
        press("Right")
        pump(0.6)
    pump(0.5)
    check(heard and heard[-1][:2] == ("table column header", "Due"),
          "Tab and three Rights choose the Due title, heard focused: %r" % [h[:2] for h in heard])

    for key in ("shift+F10", "Menu"):
        del heard[:]
        press(key)
        item = wait_for(lambda: next((h[2] for h in heard if h[0] in ("menu item", "check box")), None)
                        or pump(0.25), 5)
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "title-menu-%s.png" % key)],
                       capture_output=True)
        if not check(item is not None, "%s opens the Due title's menu, an item heard focused: %r"
                     % (key, [h[:2] for h in heard])):
            return
        menu = item.parent
        names = [menu.getChildAtIndex(i).name for i in range(menu.childCount)
                 if menu.getChildAtIndex(i).getRole() != pyatspi.ROLE_SEPARATOR]
        check(names == ITEMS, "the menu reads the title's items: %r" % names)
        check(item.name == ITEMS[0], "its first item has the keys: %r" % item.name)
        pump(1.0)
        press("Escape")
        pump(1.5)
        # The keys are back on the titles: Right then Left are heard choosing Effort and Due again.
        del heard[:]
        press("Right")
        pump(0.8)
        press("Left")
        pump(1.0)
        check([h[:2] for h in heard] == [("table column header", "Effort"), ("table column header", "Due")],
              "after the menu the keys are back on the titles: %r" % [h[:2] for h in heard])


if __name__ == "__main__":
    sys.exit(run_on_outline(title_menu, window_manager=True))
