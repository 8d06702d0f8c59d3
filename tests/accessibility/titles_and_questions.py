#!/usr/bin/env python3
"""Sheets and alerts under a window manager: whole titles and Alt+letter answers.

Usage: titles_and_questions.py PROGRAM FIXTURE
Runs PROGRAM on a copy of FIXTURE named "v01-all-types.cv3" under openbox and,
with real X clicks and keys:
- Format > Make Named Style... opens a sheet whose title openbox draws whole:
  the title's text in the sheet's frame is as wide as the same title drawn on
  the wide document window;
- an edit (Ctrl+I), then Ctrl+S: at each the window's title as the frame
  reads it is the title openbox draws, and the reader is told the new one
  (it kept the name it had);
- after an edit, Ctrl+W asks whether to save (its icon read as the warning it
  draws), and Alt+D answers "Don't Save":
  the window closes and the file stays as it was.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import scratch_folder
from corvel_ui import (activate, check, click, finish, press, pump, showing, start_accessible, start_window_manager,
                       stop, wait_for, wait_for_outline, windows)

NAME = "v01-all-types.cv3"


def frame_extents(window):
    """(left, right, top, bottom) of the frame openbox puts around window."""
    out = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True, text=True).stdout
    if "=" not in out:
        return None
    return [int(v) for v in out.split("=", 1)[1].split(",")]


def geometry(window):
    """The window's absolute x, y, width and height, its frame left out."""
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    values = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]), int(values["Width"]),
            int(values["Height"]))


def title_text_width(window):
    """How wide the window manager drew the title's text on window's frame, in pixels.

    The title bar's background changes from row to row only, so a column
    holding a pixel far from its row's most common colour holds drawing; the
    title runs from the first to the last such column between the frame's
    icon and its buttons.
    """
    extents = frame_extents(window)
    if not extents:
        return None
    top = extents[2]
    x, y, width, _ = geometry(window)
    bar_x, bar_width = x, width
    bar_y, bar_height = y - top + 3, max(top - 6, 1)
    raw = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (bar_width, bar_height, bar_x, bar_y),
                          "-depth", "8", "rgb:-"], capture_output=True).stdout
    if len(raw) < bar_width * bar_height * 3:
        return None
    inked = [False] * bar_width
    for row in range(bar_height):
        pixels = [tuple(raw[(row * bar_width + col) * 3:(row * bar_width + col) * 3 + 3]) for col in range(bar_width)]
        background = max(set(pixels), key=pixels.count)
        for col, pixel in enumerate(pixels):
            if sum(abs(a - b) for a, b in zip(pixel, background)) > 60:
                inked[col] = True
    runs, start, last = [], None, None
    for col, ink in enumerate(inked):
        if not ink:
            continue
        if start is None or col - last > 8:
            if start is not None:
                runs.append((start, last))
            start = col
        last = col
    if start is not None:
        runs.append((start, last))
    # Openbox's icon stands in the first 22 pixels, its three buttons in the last 60.
    label = [r for r in runs if r[0] > 22 and r[1] < bar_width - 60]
    if not label:
        return None
    return label[-1][1] - label[0][0] + 1


def named_style_sheet_shows_its_whole_title(app, document):
    activate(NAME)
    pump(0.8)
    press("alt+o")
    item = wait_for(lambda: pyatspi.findDescendant(app, lambda n: n is not None and showing(n)
                                                   and n.getRole() == pyatspi.ROLE_MENU_ITEM
                                                   and n.name.startswith("Make Named Style")), 10)
    if not check(item is not None, "the Format menu offers Make Named Style..."):
        press("Escape")
        return
    click(item)
    sheet = wait_for(lambda: windows("^Make Named Style$"), 10)
    if not check(sheet, "Make Named Style... opens its sheet"):
        return
    pump(1.5)
    drawn = title_text_width(sheet[0])
    # The same title drawn on a window wide enough for it: the whole title's width.
    subprocess.run(["xdotool", "set_window", "--name", "Make Named Style", document], capture_output=True)
    pump(1.0)
    whole = title_text_width(document)
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "make-named-style.png")], capture_output=True)
    check(drawn is not None and whole is not None and drawn >= whole - 2,
          "the sheet's title is drawn whole: %s px of the title's %s px (sheet %s wide)"
          % (drawn, whole, geometry(sheet[0])[2]))
    subprocess.run(["xdotool", "set_window", "--name", NAME, document], capture_output=True)
    press("Escape")
    check(wait_for(lambda: not windows("^Make Named Style$"), 10), "Escape closes the sheet")
    pump(0.5)


def title_heard_through_edit_and_save(tree, document):
    """The frame reads the title drawn after an edit and after a save, and the reader is told each."""
    frame = tree
    while frame.getRole() != pyatspi.ROLE_FRAME:
        frame = frame.parent
    heard = []

    def listen(event):
        if event.source is not None and event.source.getRole() == pyatspi.ROLE_FRAME:
            heard.append(event.source.name)
    pyatspi.Registry.registerEventListener(listen, "object:property-change:accessible-name")
    activate(NAME)
    pump(0.8)
    for key, what in (("ctrl+i", "an edit"), ("ctrl+s", "a save")):
        before = frame.name
        del heard[:]
        press(key)
        wait_for(lambda: pump(0.2) or frame.name != before, 10)
        pump(1.0)
        drawn = subprocess.run(["xdotool", "getwindowname", document], capture_output=True, text=True).stdout.strip()
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "title-after-%s.png" % key)],
                       capture_output=True)
        check(frame.name == drawn and drawn != before and heard == [drawn],
              "after %s the frame reads the drawn title %r (was %r), the reader told: reads %r, heard %r"
              % (what, drawn, before, frame.name, heard))
    pyatspi.Registry.deregisterEventListener(listen, "object:property-change:accessible-name")


def save_question_answers_alt_d(app, document, path):
    before = open(path, "rb").read()
    activate(NAME)
    pump(0.8)
    press("ctrl+b")
    if not check(wait_for(lambda: "*" in subprocess.run(["xdotool", "getwindowname", document], capture_output=True,
                                                       text=True).stdout, 10), "Ctrl+B edits the document"):
        return
    press("ctrl+w")
    question = wait_for(lambda: pyatspi.findDescendant(app, lambda n: n is not None and showing(n)
                                                       and n.getRole() == pyatspi.ROLE_LABEL
                                                       and "Do you want to save" in (n.name or "")), 10)
    if not check(question is not None, "Ctrl+W asks whether to save"):
        return
    pump(1.5)
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "save-question.png")], capture_output=True)
    # The icon is read as what it draws, not as a nameless image.
    alert = question.parent
    icons = [alert.getChildAtIndex(i) for i in range(alert.childCount)
             if alert.getChildAtIndex(i).getRole() == pyatspi.ROLE_IMAGE]
    check(len(icons) == 1 and icons[0].name == "Warning",
          "the question's icon reads as the warning it draws: %r" % [i.name for i in icons])
    press("alt+d")
    check(wait_for(lambda: not windows(NAME.replace(".", r"\.")), 10),
          "Alt+D answers Don't Save: the window closes (windows: %r)" % windows("."))
    check(open(path, "rb").read() == before, "Don't Save leaves the file as it was")


def main():
    program, fixture = sys.argv[1], sys.argv[2]
    folder = scratch_folder("corvel-titles-")
    renamed = os.path.join(folder, NAME)
    shutil.copyfile(fixture, renamed)
    manager = start_window_manager()
    child = start_accessible(program, renamed)
    try:
        app, tree = wait_for_outline(program)
        if not check(tree is not None, "the outline shows on the accessibility bus"):
            return finish()
        pump(1.5)
        found = windows(NAME.replace(".", r"\."))
        if not check(found, "the document window shows"):
            return finish()
        named_style_sheet_shows_its_whole_title(app, found[0])
        title_heard_through_edit_and_save(tree, found[0])
        # start_accessible opened a copy of its own: the last argument.
        save_question_answers_alt_d(app, found[0], child.args[-1])
    finally:
        stop(child)
        manager.kill()
    return finish()


SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())

if __name__ == "__main__":
    sys.exit(main())
