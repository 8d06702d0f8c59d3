#!/usr/bin/env python3
"""The menu bar's keys with two outlines open, as a reader hears them and the windows draw them.

Usage: two_windows.py PROGRAM FIXTURE
Runs PROGRAM on copies of FIXTURE (tests/accessibility/fixtures/reader.cv3)
and of rows.cv3 beside it, under a window manager, the two windows side by
side, and through AT-SPI and real X keys and clicks:
- Alt+O, Escape in the reader window keeps its keys on Format; a click on the
  other window's View title opens that menu there, and the reader window's
  Format neither reads focused nor is drawn highlighted any more;
- Escape twice in the other window gives its keys to its outline; a click on
  the reader window's Edit title opens Edit, Escape keeps the keys on Edit,
  and Escape again gives them to that window's outline: a reader hears the
  outline focused, no title is drawn highlighted and Down moves its
  selection (the bar kept the keys, on no title, read focused as the menu
  bar, and Down did nothing);
- Alt+O, Escape again, then a click on the other window's title bar and one
  on the reader window's: the keys come back to the outline, not the bar.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, click, press, pump, run_on_outline, showing, wait_for, windows
from window_walk import focused_in, title_fill

heard = []


def hear(event):
    if event.detail1:
        heard.append((event.source.getRoleName(), event.source.name))


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], capture_output=True)


def keys_on(frame):
    """What reads focused in the window: ("menu", title) for the menu bar's title, else the outline or others."""
    focused = focused_in(frame)
    if ("menu bar", "") in focused:
        return [("menu",) + entry[1:] for entry in focused if entry[0] == "menu item"] or [("menu bar",)]
    return focused


def title(frame, name):
    bar = pyatspi.findDescendant(frame, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR)
    return bar and pyatspi.findDescendant(bar, lambda n: n is not None and n.name == name, True)


def menu_shows(item):
    return item.childCount and showing(item.getChildAtIndex(0))


def selected(tree):
    return [n.name for n in (tree.getChildAtIndex(i) for i in range(tree.childCount))
            if n.getState().contains(pyatspi.STATE_SELECTED)]


def click_at(x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], capture_output=True)


def title_bar_of(name):
    """A point on the window manager's title bar over the window named name, clear of its buttons."""
    out = subprocess.run(["xwininfo", "-id", windows(name)[0]], capture_output=True, text=True).stdout
    values = dict(line.strip().split(":", 1) for line in out.splitlines() if ":" in line)
    x, y = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
    return x + int(values["Width"]) // 3, y - 8


def keep_keys_on_format(frame):
    """Alt+O, then Escape: the menu bar keeps the keys on Format."""
    format_title = title(frame, "Format")
    # As a hand types it: Alt held a moment before O.
    subprocess.run(["xdotool", "keydown", "alt", "sleep", "0.2", "key", "o", "sleep", "0.2", "keyup", "alt"],
                   capture_output=True)
    opened = wait_for(lambda: menu_shows(format_title), 10)
    pump(1.0)
    press("Escape")
    pump(1.5)
    return check(opened and keys_on(frame) == [("menu", "Format")],
                 "Alt+O, Escape keeps the reader window's keys on Format: %r" % keys_on(frame))


def keys_back_in_outline(frame, tree, what):
    """The outline reads focused, no title drawn highlighted, and Down moves its selection."""
    check(keys_on(frame)[:1] == [("tree", "Outline")] and ("tree", "Outline") in heard,
          "%s: the outline has the keys %r, heard focused %r" % (what, keys_on(frame), heard))
    inked = {name: title_fill(title(frame, name), BACKGROUND)[0] for name in ("Edit", "Format")}
    check(all(share < 0.4 for share in inked.values()), "%s: no title drawn highlighted %r" % (what, inked))
    before = selected(tree)
    press("Down")
    pump(1.0)
    check(before and selected(tree) and selected(tree) != before,
          "%s: Down moves the outline's selection %r to %r" % (what, before, selected(tree)))


def run(app, tree):
    global BACKGROUND
    frames = wait_for(lambda: [f for f in (app.getChildAtIndex(i) for i in range(app.childCount))
                               if f is not None and f.getRole() == pyatspi.ROLE_FRAME and showing(f)
                               and f.name.endswith(".cv3")] if windows("rows") and windows("reader") else None)
    if not check(frames and len(frames) == 2, "two outline windows show"):
        return
    reader = next(f for f in frames if f.name.startswith("reader"))
    other = next(f for f in frames if f.name.startswith("rows"))
    tree = pyatspi.findDescendant(reader, lambda n: n is not None and n.getRole() == pyatspi.ROLE_TREE)
    # Side by side, so that each one's menu bar and title bar take a click.
    for window in windows("rows"):
        subprocess.run(["xdotool", "windowmove", "--sync", window, "540", "300"], capture_output=True)
    for window in windows("reader"):
        subprocess.run(["xdotool", "windowmove", "--sync", window, "0", "40"], capture_output=True)
    activate("reader")
    pump(2.0)
    if not check(keys_on(reader)[:1] == [("tree", "Outline")], "the reader window's outline has the keys: %r"
                 % keys_on(reader)):
        return
    _, BACKGROUND = title_fill(title(reader, "Format"))
    # openbox activates a window again as its first menu pops up, and Qt closes the menu for it: one
    # menu opened and closed first keeps that from the keys under test.
    file_title = title(reader, "File")
    click(file_title)
    check(wait_for(lambda: menu_shows(file_title), 10), "a click on File opens it")
    pump(1.0)
    press("Escape")
    pump(1.0)
    press("Escape")
    pump(1.0)
    pyatspi.Registry.registerEventListener(hear, "object:state-changed:focused")

    if not keep_keys_on_format(reader):
        return
    view = title(other, "View")
    click(view)
    opened = wait_for(lambda: menu_shows(view), 10)
    pump(1.0)
    shot("two-windows-other-view")
    format_ink, _ = title_fill(title(reader, "Format"), BACKGROUND)
    check(opened and not keys_on(reader) and format_ink < 0.4,
          "a click on the other window's View opens it %r; the reader window reads nothing focused %r and draws "
          "Format plain (%.2f of it inked)" % (opened, keys_on(reader), format_ink))
    press("Escape")
    pump(1.0)
    press("Escape")
    pump(1.5)
    check(keys_on(other)[:1] == [("tree", "Outline")], "Escape twice: the other window's outline has the keys %r"
          % keys_on(other))

    edit = title(reader, "Edit")
    click(edit)
    opened = wait_for(lambda: menu_shows(edit), 10)
    pump(1.0)
    press("Escape")
    pump(1.5)
    check(opened and keys_on(reader) == [("menu", "Edit")],
          "a click on the reader window's Edit opens it, Escape keeps the keys on Edit: %r" % keys_on(reader))
    del heard[:]
    press("Escape")
    pump(1.5)
    shot("two-windows-back-by-escape")
    keys_back_in_outline(reader, tree, "Escape again")

    if not keep_keys_on_format(reader):
        return
    click_at(*title_bar_of("rows"))
    wait_for(lambda: keys_on(other)[:1] == [("tree", "Outline")], 10)
    pump(1.0)
    del heard[:]
    click_at(*title_bar_of("reader"))
    wait_for(lambda: keys_on(reader), 10)
    pump(1.5)
    shot("two-windows-back-by-title-bar")
    keys_back_in_outline(reader, tree, "back in the reader window by its title bar")


SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())
BACKGROUND = None


def main():
    fixture = sys.argv[2]
    return run_on_outline(run, window_manager=True, more=[os.path.join(os.path.dirname(fixture), "rows.cv3")])


if __name__ == "__main__":
    sys.exit(main())
