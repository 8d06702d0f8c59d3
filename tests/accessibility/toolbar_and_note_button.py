#!/usr/bin/env python3
"""The toolbar's order and the note column's add button as a reader meets them beside what the window draws.

Usage: toolbar_and_note_button.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3) under a window
manager and, through AT-SPI, real X keys and clicks:
- the toolbar's controls that show read left to right as drawn: the action
  pop-up (the gear, drawn first) read last, after Drawer;
- View > Notes Inline, then Down onto a row with no note: the add-note icon the
  note column draws beside it reads as a push button "Add Note", first among
  the row's children, where it is drawn (left of the topic, inside the row);
  the row that has a note and the rows not selected read none; the reader
  hears the button come with the selection (it found nothing to press);
- the reader's Press opens the row's note for typing: the note reads
  focused, named for its row, and the button is gone as the icon is, the
  reader told; after Escape both are back, the reader told, and a real click
  where the button reads opens the note too (the click did nothing).
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, choose_with_clicks, press, pump, run_on_outline, screenshot, showing, wait_for

SHOTS = os.environ.get("CORVEL_SHOTS") or tempfile.mkdtemp(prefix="corvel-toolbar-note-")
os.makedirs(SHOTS, exist_ok=True)


def children(node):
    return [node.getChildAtIndex(i) for i in range(node.childCount)]


def box(node):
    return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def frame_of(node):
    while node.getRole() != pyatspi.ROLE_FRAME:
        node = node.parent
    return node


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def toolbar_read_as_drawn(app, tree):
    """The controls the toolbar shows read in the order they are drawn, left to right."""
    bar = pyatspi.findDescendant(frame_of(tree), lambda n: n is not None and n.getRole() == pyatspi.ROLE_TOOL_BAR
                                 and showing(n))
    if not check(bar is not None, "the window reads a toolbar"):
        return
    shown = [(child.name, box(child).x) for child in children(bar) if showing(child)]
    print("toolbar reads:", shown, screenshot(SHOTS, "toolbar"))
    names = [name for name, _ in shown]
    check(names[:1] == ["Action"] and "Drawer" in names, "the gear, drawn first, reads first: %r" % names)
    check(shown == sorted(shown, key=lambda item: item[1]), "the toolbar reads left to right as drawn: %r" % shown)


def add_note_button(app, tree):
    """With notes inline, the selected row without a note reads the add button the window draws beside it."""
    if not check(choose_with_clicks(app, "View", "Notes Inline"), "View > Notes Inline is chosen"):
        return
    pump(1.0)
    heard = []

    def changed(event):
        child = event.any_data
        if event.type.endswith("add") and child is not None:
            heard.append((event.source.name, child.name))
    pyatspi.Registry.registerEventListener(changed, "object:children-changed")
    # The first row is selected and has a note; Down selects Shopping, which has none.
    activate("reader")
    press("Down")
    row = wait_for(lambda: pump(0.2) or next((r for r in children(tree) if r.name.startswith("Shopping")
                                              and r.getState().contains(pyatspi.STATE_SELECTED)), None), 10)
    if not check(row is not None, "Down selects Shopping"):
        pyatspi.Registry.deregisterEventListener(changed, "object:children-changed")
        return
    pump(1.0)
    pyatspi.Registry.deregisterEventListener(changed, "object:children-changed")
    shot = screenshot(SHOTS, "add-note-shown")
    first = row.getChildAtIndex(0)
    print("Shopping reads:", [(c.getRoleName(), c.name, box(c).x, box(c).y) for c in children(row)], shot)
    if not check(first is not None and first.getRole() == pyatspi.ROLE_PUSH_BUTTON and first.name == "Add Note",
                 "the selected row's first child is the Add Note button (%s): %r"
                 % (shot, first and (first.getRoleName(), first.name))):
        return
    check(showing(first) and actions(first) == ["Press"], "Add Note shows and can be pressed: %r" % actions(first))
    button, line = box(first), box(row)
    topic = box(pyatspi.findDescendant(tree.parent, lambda n: n is not None and n.name == "Task"
                                       and n.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER))
    check(button.width > 0 and button.x + button.width <= topic.x and line.y <= button.y
          and button.y + button.height <= line.y + line.height,
          "Add Note is where the icon is drawn, in the note column beside the row (%s): %r row %r"
          % (shot, (button.x, button.y, button.width, button.height), (line.x, line.y, line.width, line.height)))
    check(("Shopping (collapsed)", "Add Note") in heard, "the reader hears the button come: %r" % heard)
    others = [(r.name, [c.name for c in children(r) if c.getRole() == pyatspi.ROLE_PUSH_BUTTON])
              for r in children(tree) if r.name != row.name]
    check(all(not buttons for _, buttons in others), "no other row reads a button: %r" % others)
    gone = []

    def removed(event):
        if event.type.endswith("remove") and event.source is not None and event.source.name == row.name:
            gone.append(event.detail1)
    def note_read_focused():
        return wait_for(lambda: pump(0.2) or pyatspi.findDescendant(
            row, lambda n: n is not None and n.name == "Note of Shopping (collapsed)"
            and n.getState().contains(pyatspi.STATE_FOCUSED)), 10)

    pyatspi.Registry.registerEventListener(removed, "object:children-changed")
    first.queryAction().doAction(0)
    note = note_read_focused()
    shot = screenshot(SHOTS, "add-note-pressed")
    check(note is not None, "Press opens the row's note for typing, read focused (%s): %r"
          % (shot, [(c.getRoleName(), c.name) for c in children(row)]))
    pump(0.5)
    pyatspi.Registry.deregisterEventListener(removed, "object:children-changed")
    check(all(c.getRole() != pyatspi.ROLE_PUSH_BUTTON for c in children(row)) and gone == [0],
          "the button is gone with the icon while the note is edited, and the reader hears it go: %r, heard %r"
          % ([c.name for c in children(row)], gone))
    # Escape leaves the empty note: the icon and the button are back, and a real click on it opens the note too.
    del heard[:]
    pyatspi.Registry.registerEventListener(changed, "object:children-changed")
    press("Escape")
    first = wait_for(lambda: pump(0.2) or next((c for c in children(row) if c.name == "Add Note"), None), 10)
    pump(0.5)
    pyatspi.Registry.deregisterEventListener(changed, "object:children-changed")
    if not check(first is not None and heard == [("Shopping (collapsed)", "Add Note")],
                 "after Escape the empty note's row reads Add Note again, heard once: %r, heard %r"
                 % ([c.name for c in children(row)], heard)):
        return
    button = box(first)
    subprocess.run(["xdotool", "mousemove", "--sync", str(button.x + button.width // 2),
                    str(button.y + button.height // 2), "mousedown", "1", "sleep", "0.2", "mouseup", "1"],
                   capture_output=True)
    note = note_read_focused()
    shot = screenshot(SHOTS, "add-note-clicked")
    check(note is not None, "a click where Add Note reads opens the note as Press does (%s): %r"
          % (shot, [(c.getRoleName(), c.name) for c in children(row)]))
    press("Escape")


def checks(app, tree):
    activate("reader")
    pump(1.0)
    toolbar_read_as_drawn(app, tree)
    add_note_button(app, tree)


if __name__ == "__main__":
    sys.exit(run_on_outline(checks, window_manager=True))
