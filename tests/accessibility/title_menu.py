#!/usr/bin/env python3
"""A column title's menu by keys with a screen reader: opened, read, and a sort chosen in it.

Usage: title_menu.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3, the ruler
hidden) under a window manager. Tab from the outline goes to the column
titles, Right chooses Task (past the untitled note column, which the reader
has no title for), Done, then Due; Shift+F10 opens Due's menu as a
right press on the title does, heard as its items take the keys; Down and
Right reach Keep Sorted's order for the column, Return chooses it, and the
title reads sorted while the keys are back on it. The menu key does the same.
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
ORDER = "Due, Earliest to Latest"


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
        if key == "shift+F10":
            # Down to Keep Sorted, Right into it, Down to the column's order.
            focused = lambda: heard[-1][1] if heard else None
            for _ in range(len(ITEMS)):
                if focused() == "Keep Sorted":
                    break
                press("Down")
                pump(0.5)
            press("Right")
            pump(0.8)
            for _ in range(30):
                if focused() == ORDER:
                    break
                press("Down")
                pump(0.4)
            if not check(focused() == ORDER, "Down reaches %s in Keep Sorted: %r" % (ORDER, [h[:2] for h in heard])):
                return
            del heard[:]
            press("Return")
        else:
            del heard[:]
            press("Escape")
        pump(1.5)
        due = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_COLUMN_HEADER
                                     and n.name == "Due")
        check(due is not None and due.getState().contains(pyatspi.STATE_FOCUSED),
              "after the menu the keys are back on the Due title: %r" % [h[:2] for h in heard])
        if key == "shift+F10":
            check(due is not None and due.description == "Sorted ascending",
                  "the Due title reads sorted: %r" % (due and due.description))


if __name__ == "__main__":
    sys.exit(run_on_outline(title_menu, window_manager=True))
