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
  where the button reads opens the note too (the click did nothing);
- Up onto the row that has a note: the open/close icon drawn beside it reads
  as a push button named for the command its click does ("Open Note Inline",
  then "Close Note Inline"), where it is drawn; the note opened and closed by
  the reader's Press, a click on it, View's menu and the Edit Note key each
  shows in the reader's tree and goes from it as in the window, the reader
  told the note came and went and the button's new name (it heard neither),
  and told the note is focused when it takes the keys; the row reads
  down to its note's end, as its selection is drawn (the note lay outside
  it);
- a note typed into Shopping's empty note through Add Note: after Escape the
  open/close button reads in its place and the row's description says it has
  a note, the reader told of both (it was told neither);
- notes turned from inline to the pane (View > Notes in Pane) while that
  note shows: the note and the open/close button go from the row as from the
  window, the reader told.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, choose_with_clicks, press, pump, run_on_outline, screenshot, showing, type_text, wait_for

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


def drawn_in_note_column(tree, row, button, shot):
    """The button reads where the note column draws its icon: left of the topic, inside the row."""
    place, line = box(button), box(row)
    topic = box(pyatspi.findDescendant(tree.parent, lambda n: n is not None and n.name == "Task"
                                       and n.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER))
    check(place.width > 0 and place.x + place.width <= topic.x and line.y <= place.y
          and place.y + place.height <= line.y + line.height,
          "%s is where the icon is drawn, in the note column beside the row (%s): %r row %r"
          % (button.name, shot, (place.x, place.y, place.width, place.height), (line.x, line.y, line.width, line.height)))


def click_on(node):
    """A real click in the middle of where the node reads."""
    place = box(node)
    subprocess.run(["xdotool", "mousemove", "--sync", str(place.x + place.width // 2),
                    str(place.y + place.height // 2), "mousedown", "1", "sleep", "0.2", "mouseup", "1"],
                   capture_output=True)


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
    drawn_in_note_column(tree, row, first, shot)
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


def note_toggle_button(app, tree):
    """The open/close icon beside a row with a note reads as a button, and its note comes and goes as drawn."""
    activate("reader")
    press("Up")
    row = wait_for(lambda: pump(0.2) or next((r for r in children(tree) if r.name == "Write the yearly report"
                                              and r.getState().contains(pyatspi.STATE_SELECTED)), None), 10)
    if not check(row is not None, "Up selects the row with a note"):
        return
    pump(1.0)
    note_name = "Note of " + row.name
    shot = screenshot(SHOTS, "note-toggle-closed")
    first = row.getChildAtIndex(0)
    print("the row with a note reads:", [(c.getRoleName(), c.name) for c in children(row)], shot)
    if check(first is not None and first.getRole() == pyatspi.ROLE_PUSH_BUTTON
             and first.name == "Open Note Inline" and actions(first) == ["Press"],
             "the icon beside the row with a note reads as a button Open Note Inline to press (%s): %r"
             % (shot, first and (first.getRoleName(), first.name, actions(first)))):
        drawn_in_note_column(tree, row, first, shot)
    heard = []

    def listen(event):
        child = event.any_data if event.type.startswith("object:children-changed") else None
        heard.append((event.type.split(":")[1] + ":" + event.type.split(":")[2], event.detail1,
                      event.source.name if event.source is not None else None, child.name if child is not None else None))
    kinds = ("object:children-changed", "object:state-changed:focused", "object:property-change:accessible-name")
    pyatspi.Registry.registerEventListener(listen, *kinds)

    def button():
        return next((c for c in children(row) if c.getRole() == pyatspi.ROLE_PUSH_BUTTON), None)

    def note():
        return next((c for c in children(row) if c.name == note_name), None)

    def menu(name):
        return lambda: choose_with_clicks(app, "View", name)
    # How a person opens and closes the note, and whether opening gives the note the keys.
    ways = [
        ("the reader's Press", lambda: button().queryAction().doAction(0), lambda: button().queryAction().doAction(0),
         False),
        ("a click on the icon", lambda: click_on(button()), lambda: click_on(button()), False),
        ("View's menu", menu("Open Note Inline"), menu("Close Note Inline"), True),
        ("the Edit Note key", lambda: activate("reader") and press("ctrl+apostrophe"),
         lambda: activate("reader") and press("ctrl+apostrophe"), True),
    ]
    for way, opening, closing, focuses in ways:
        del heard[:]
        if not check(way.startswith("View") or way.endswith("key") or button() is not None,
                     "%s needs the button the icon reads as" % way):
            continue
        opening()
        shown = wait_for(lambda: pump(0.2) or note(), 10)
        pump(1.0)
        shot = screenshot(SHOTS, "note-opened-by-" + way.split()[-1])
        print("%s: the row reads" % way, [(c.getRoleName(), c.name) for c in children(row)], shot)
        if not check(shown is not None, "%s opens the note under the row, in the reader's tree (%s): %r"
                     % (way, shot, [(c.getRoleName(), c.name) for c in children(row)])):
            continue
        place = children(row).index(next(c for c in children(row) if c.name == note_name))
        line, under = box(row), box(shown)
        middle = (under.x + under.width // 2, under.y + under.height // 2)
        at = tree.queryComponent().getAccessibleAtPoint(middle[0], middle[1], pyatspi.DESKTOP_COORDS)
        check(line.y <= under.y and under.y + under.height <= line.y + line.height and at is not None
              and at.name == note_name, "%s: the row reads as drawn down to its note's end, and a reader finds the "
              "note at its middle (%s): row %r note %r, at its middle %r" % (way, shot, (line.x, line.y, line.width, line.height),
                                                                  (under.x, under.y, under.width, under.height),
                                                                  at and at.name))
        check(("children-changed:add", place, row.name, note_name) in heard,
              "%s: the reader hears the note come at %d: %r" % (way, place, heard))
        check(button() is not None and button().name == "Close Note Inline"
              and any(h[0] == "property-change:accessible-name" and h[2] == "Close Note Inline" for h in heard),
              "%s: the icon, drawn open, reads Close Note Inline, the reader told: %r, heard %r"
              % (way, button() and button().name, heard))
        if focuses:
            check(("state-changed:focused", 1, note_name, None) in heard and note().getState().contains(
                  pyatspi.STATE_FOCUSED), "%s: the reader hears the note take the keys: %r" % (way, heard))
        del heard[:]
        closing()
        gone = wait_for(lambda: pump(0.2) or note() is None, 10)
        pump(1.0)
        shot = screenshot(SHOTS, "note-closed-by-" + way.split()[-1])
        check(gone and ("children-changed:remove", place, row.name, None) in [h[:3] + (None,) for h in heard],
              "%s closes the note, and the reader hears it go from %d (%s): %r" % (way, place, shot, heard))
        check(button() is not None and button().name == "Open Note Inline",
              "%s: the icon, drawn closed, reads Open Note Inline again: %r" % (way, button() and button().name))
    pyatspi.Registry.deregisterEventListener(listen, *kinds)


def note_written(app, tree):
    """A note written through Add Note turns the button into the open/close one, and the row says it has a note."""
    activate("reader")
    press("Down")
    row = wait_for(lambda: pump(0.2) or next((r for r in children(tree) if r.name.startswith("Shopping")
                                              and r.getState().contains(pyatspi.STATE_SELECTED)), None), 10)
    first = row and row.getChildAtIndex(0)
    if not check(first is not None and first.name == "Add Note", "Down selects Shopping, which reads Add Note: %r"
                 % (first and first.name)):
        return
    first.queryAction().doAction(0)
    if not check(wait_for(lambda: pump(0.2) or pyatspi.findDescendant(
            row, lambda n: n is not None and n.name == "Note of " + row.name
            and n.getState().contains(pyatspi.STATE_FOCUSED)), 10) is not None, "Add Note opens the note for typing"):
        return
    type_text("milk")
    pump(0.5)
    heard = []

    def listen(event):
        heard.append((event.type, event.source.name if event.source is not None else None))
    kinds = ("object:children-changed:add", "object:property-change:accessible-description")
    pyatspi.Registry.registerEventListener(listen, *kinds)
    press("Escape")
    button = wait_for(lambda: pump(0.2) or next((c for c in children(row) if c.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                                 and c.name == "Close Note Inline"), None), 10)
    pump(1.0)
    pyatspi.Registry.deregisterEventListener(listen, *kinds)
    shot = screenshot(SHOTS, "note-written")
    check(button is not None and ("object:children-changed:add", row.name) in heard,
          "the written note's icon reads Close Note Inline, the reader told (%s): %r, heard %r"
          % (shot, [(c.getRoleName(), c.name) for c in children(row)], heard))
    check(row.description.endswith("has a note") and ("object:property-change:accessible-description", row.name) in heard,
          "the row says it has a note, the reader told: %r, heard %r" % (row.description, heard))


def notes_inline_off(app, tree):
    """Notes moved to the pane while a note shows inline: the note and its button leave the reader's row as the window's."""
    row = next((r for r in children(tree) if r.name.startswith("Shopping")), None)
    if not check(row is not None and any(c.name == "Note of " + row.name for c in children(row)),
                 "Shopping's note shows inline before notes move to the pane: %r"
                 % (row and [(c.getRoleName(), c.name) for c in children(row)])):
        return
    place = next(i for i, c in enumerate(children(row)) if c.name == "Note of " + row.name)
    heard = []

    def listen(event):
        if event.source is not None and event.source.name == row.name:
            heard.append(event.detail1)
    pyatspi.Registry.registerEventListener(listen, "object:children-changed:remove")
    if not check(choose_with_clicks(app, "View", "Notes in Pane"), "View > Notes in Pane is chosen"):
        pyatspi.Registry.deregisterEventListener(listen, "object:children-changed:remove")
        return
    wait_for(lambda: pump(0.2) or not any(c.getRole() == pyatspi.ROLE_PUSH_BUTTON or c.name.startswith("Note of")
                                          for c in children(row)), 10)
    pump(1.0)
    pyatspi.Registry.deregisterEventListener(listen, "object:children-changed:remove")
    shot = screenshot(SHOTS, "notes-in-pane")
    left = [(c.getRoleName(), c.name) for c in children(row)]
    check(not any(role == "push button" or name.startswith("Note of") for role, name in left),
          "with notes no longer inline the row reads neither its note nor a button (%s): %r" % (shot, left))
    check(sorted(heard) == [0, place], "the reader hears the button go from 0 and the note from %d: %r" % (place, heard))


def checks(app, tree):
    activate("reader")
    pump(1.0)
    toolbar_read_as_drawn(app, tree)
    add_note_button(app, tree)
    note_toggle_button(app, tree)
    note_written(app, tree)
    notes_inline_off(app, tree)


if __name__ == "__main__":
    sys.exit(run_on_outline(checks, window_manager=True))
