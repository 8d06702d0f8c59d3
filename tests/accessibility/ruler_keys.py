#!/usr/bin/env python3
"""The ruler by keys with a screen reader: a Tab stop whose markers the arrow keys choose and move, and tabs
heard coming and going.

Usage: ruler_keys.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3, the first row
selected in the outline) under a window manager and shows the ruler. Tab from
the outline lands on the ruler's first marker, heard focused; Down chooses the
next, Left and Right move it a step, as its slider reads and the band draws;
Tab goes on through the ruler's buttons (Space presses Center) and then to the
column titles, with the rows' style kept on the ruler. From the note, where
Tab is text, Ctrl+Tab brings the keys to the ruler, heard editing the note,
and Escape takes them back. A tab added
with the mouse and one removed by Delete are heard as the ruler's children
coming and going.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, press, pump, run_on_outline, wait_for
from ruler_markers import extents, shown_ruler, sliders

SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())
# The ruler's buttons as drawn, left to right, after its band.
ROW = "Write the yearly report"
BUTTONS = ["Styles", "Align left", "Center", "Justify", "Align right", "Spacing", "pt"]


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], capture_output=True)


def focused(nodes):
    return [n for n in nodes if n.getState().contains(pyatspi.STATE_FOCUSED)]


def ruler_by_keys(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.0)
    check(tree.getState().contains(pyatspi.STATE_FOCUSED), "the outline has the keys")
    ruler = shown_ruler(app)
    if not ruler:
        return
    marks = sliders(ruler)
    if not check(len(marks) >= 3, "the ruler reads the rows' markers: %r" % [m.name for m in marks]):
        return

    heard = []
    pyatspi.Registry.registerEventListener(
        lambda e: heard.append((e.type, e.source.name, e.source.getRole(), e.detail1, e.any_data)),
        "object:state-changed:focused", "object:property-change:accessible-value", "object:children-changed")

    def heard_focus(name):
        return any(kind.startswith("object:state-changed:focused") and source == name and role == pyatspi.ROLE_SLIDER
                   and on == 1 for kind, source, role, on, _ in heard)

    # Tab from the outline: the first marker has the keys, and is heard so.
    press("Tab")
    pump(1.5)
    marks = sliders(ruler)
    now = focused(marks)
    if not check(len(marks) >= 3, "the ruler still reads the rows' markers: %r" % [m.name for m in marks]):
        return
    check([m.name for m in now] == [marks[0].name],
          "Tab lands on the ruler's first marker, read focused: %r" % [m.name for m in now])
    check(heard_focus(marks[0].name), "and the reader hears it focused: %r" % heard)
    check(not tree.getState().contains(pyatspi.STATE_FOCUSED), "the outline no longer has the keys")
    check(all(m.getState().contains(pyatspi.STATE_FOCUSABLE) for m in marks), "every marker reads focusable")

    # Down chooses the next marker; Right and Left move it a step each, where the band draws it.
    del heard[:]
    press("Down")
    pump(1.0)
    marks = sliders(ruler)
    second = marks[1]
    check([m.name for m in focused(marks)] == [second.name], "Down chooses the next marker: %r"
          % [m.name for m in focused(marks)])
    check(heard_focus(second.name), "and it is heard focused: %r" % heard)
    value = second.queryValue()
    start, step, x = value.currentValue, value.minimumIncrement, extents(second).x
    del heard[:]
    for _ in range(3):
        press("Right")
        pump(0.5)
    pump(1.0)
    check(abs(value.currentValue - (start + 3 * step)) < 1e-6,
          "three Rights move %s three steps: %r from %r by %r" % (second.name, value.currentValue, start, step))
    check(extents(second).x > x, "and the band draws it further right: %d from %d" % (extents(second).x, x))
    check(any(kind == "object:property-change:accessible-value" and source == second.name
              for kind, source, _, _, _ in heard), "the move is heard: %r" % heard)
    check(second.getState().contains(pyatspi.STATE_FOCUSED), "the moved marker keeps the keys")
    shot("ruler-keys-moved")
    for _ in range(3):
        press("Left")
        pump(0.5)
    pump(1.0)
    check(abs(value.currentValue - start) < 1e-6 and extents(second).x == x,
          "three Lefts take it back: %r" % value.currentValue)

    # A tab added with the mouse on the empty band is heard coming.
    box = extents(ruler)
    taken = [extents(m) for m in sliders(ruler)]
    spot = next((box.x + box.width * f for f in (0.55, 0.6, 0.65, 0.7, 0.45)
                 if not any(r.x - 8 <= box.x + box.width * f <= r.x + r.width + 8 for r in taken)), None)
    if not check(spot is not None, "the band has an empty place to click: %r" % [(r.x, r.width) for r in taken]):
        return
    before = len(sliders(ruler))
    values = [m.queryValue().currentValue for m in sliders(ruler) if m.name == "Left Tab"]
    del heard[:]
    subprocess.run(["xdotool", "mousemove", "--sync", str(int(spot)), str(box.y + box.height - 5), "click", "1"],
                   capture_output=True)
    pump(1.5)
    marks = sliders(ruler)
    added = [data for kind, _, _, _, data in heard if kind == "object:children-changed:add"]
    check(len(marks) == before + 1, "the click adds a tab: %r" % [m.name for m in marks])
    check(len(added) == 1 and added[0] is not None and added[0].getRole() == pyatspi.ROLE_SLIDER
          and added[0].name == "Left Tab", "the reader hears the new tab come: %r" % heard)
    shot("ruler-keys-tab-added")

    # The keys walk to it, and Delete takes it away: heard going.
    new = [m.queryValue().currentValue for m in marks if m.name == "Left Tab"
           and not any(abs(m.queryValue().currentValue - v) < 1e-6 for v in values)]
    if not check(len(new) == 1, "one new tab reads where clicked: %r" % new):
        return
    tab = None
    for _ in range(len(marks)):
        now = focused(sliders(ruler))
        if now and now[0].name == "Left Tab" and abs(now[0].queryValue().currentValue - new[0]) < 1e-6:
            tab = now[0]
            break
        press("Down")
        pump(0.5)
    if not check(tab is not None, "Down reaches the new tab: %r" % [m.name for m in focused(sliders(ruler))]):
        return
    rows = [tree.getChildAtIndex(i).name for i in range(tree.childCount)]
    del heard[:]
    press("Delete")
    pump(1.5)
    check(len(sliders(ruler)) == before, "Delete takes the tab away: %r" % [m.name for m in sliders(ruler)])
    check([tree.getChildAtIndex(i).name for i in range(tree.childCount)] == rows, "and no row")
    check(any(kind == "object:children-changed:remove" for kind, _, _, _, _ in heard),
          "the reader hears a tab go: %r" % heard)
    check(len(focused(sliders(ruler))) == 1, "a marker keeps the keys: %r" % [m.name for m in focused(sliders(ruler))])

    # Tab goes on through the ruler's buttons as drawn, each heard focused, the ruler keeping the rows' style.
    count = len(sliders(ruler))
    walked = []
    for name in BUTTONS:
        del heard[:]
        press("Tab")
        pump(1.0)
        now = pyatspi.findDescendant(ruler, lambda n: n is not None and n.getState().contains(pyatspi.STATE_FOCUSED))
        walked.append(now.name if now else None)
        if not check(now is not None and now.name == name and any(
                kind.startswith("object:state-changed:focused") and source == name and on == 1
                for kind, source, _, on, _ in heard), "Tab goes on to the ruler's %s, heard focused: %r" % (name, walked)):
            break
        check(now.getState().contains(pyatspi.STATE_ENABLED), "%s reads enabled: the ruler keeps its target" % name)
        if name == "Center":
            # Space presses it, as a click does: the rows are centred and it reads so.
            press("space")
            pump(1.0)
            check(now.getState().contains(pyatspi.STATE_CHECKED), "Space presses Center, read pressed")
            check(now.getState().contains(pyatspi.STATE_FOCUSED), "and it keeps the keys")
    shot("ruler-keys-buttons")

    # Then to the column titles, which are the outline's: the ruler keeps the rows' style.
    press("Tab")
    pump(1.5)
    titles = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_LIST
                                    and n.name == "Column titles")
    check(titles is not None and titles.getState().contains(pyatspi.STATE_FOCUSED) and not focused(sliders(ruler)),
          "Tab goes on to the column titles")
    check(len(sliders(ruler)) == count, "the ruler still reads the rows' markers: %r" % [m.name for m in sliders(ruler)])

    # The note, where Tab is text: Ctrl+Tab takes the keys to the ruler, which keeps editing the note and says so;
    # Escape gives them back to the note.
    said = []
    pyatspi.Registry.registerEventListener(lambda e: said.append(e.any_data), "object:announcement")
    press("ctrl+apostrophe")
    pump(1.5)
    note = pyatspi.findDescendant(app, lambda n: n is not None and n.getState().contains(pyatspi.STATE_FOCUSED))
    if not check(note is not None and note.getRole() == pyatspi.ROLE_TEXT and note.name == "Note of " + ROW,
                 "Ctrl+' gives the keys to the note: %s %r" % (note and note.getRoleName(), note and note.name)):
        return
    text = note.queryText().getText(0, -1)
    check(ruler.description == note.name, "the ruler says it edits the note: %r" % ruler.description)
    del heard[:]
    press("ctrl+Tab")
    pump(1.5)
    shot("ruler-keys-note")
    now = focused(sliders(ruler))
    check(len(now) == 1 and heard_focus(now[0].name),
          "Ctrl+Tab from the note lands on a ruler marker, heard focused: %r %r" % ([m.name for m in now], heard))
    check(not note.getState().contains(pyatspi.STATE_FOCUSED) and note.queryText().getText(0, -1) == text,
          "the note lets the keys go, and takes no tab: %r" % note.queryText().getText(0, -1))
    check(ruler.description == note.name and "Ruler for " + note.name in said,
          "the reader hears which text the ruler edits: %r, heard %r" % (ruler.description, said))
    if now:
        value = now[0].queryValue()
        start = value.currentValue
        press("Right")
        pump(1.0)
        check(value.currentValue > start and ruler.description == note.name,
              "Right moves the note's marker, the note still the target: %r from %r" % (value.currentValue, start))
    press("Escape")
    pump(1.0)
    check(note.getState().contains(pyatspi.STATE_FOCUSED) and not focused(sliders(ruler)),
          "Escape gives the keys back to the note")

if __name__ == "__main__":
    sys.exit(run_on_outline(ruler_by_keys, window_manager=True))
