#!/usr/bin/env python3
"""What a reader walking the inspectors, Preferences and Page Setup by keys meets, set against what they draw.

Usage: panels_walk.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3) under a window
manager and, through AT-SPI and real X keys and clicks:
- Window > Row Inspector: the Row pane's heading reads expandable and
  expanded while the pane shows; a click on it folds the pane away, and the
  heading then reads collapsed;
- Window > Document Inspector: the two choices named "Always" (the Row
  pane's handle, the Document pane's section title) read the label drawn
  above their group, so a reader can tell them apart;
- Edit > Preferences: Tab from "Save a backup of changed outlines every"
  lands on the interval, a spin button named "Minutes between backups" with
  the minutes drawn beside it as its value; Up adds a minute, and the window
  draws the new figure;
- File > Page Setup: nothing in it reads focusable without a name (the frame
  round its tabs did), and at each stop of Tab on the way to the tabs only
  named objects read focused (that frame read focused with them); in the
  printed columns, Left from a width stops on the column's name and its
  Print checkbox, each read focusable as well as focused, and Space there
  unchecks the column.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, click, descendants, press, pump, run_on_outline, showing, wait_for

MINUTES = "Minutes between backups"


def shot(name):
    path = os.path.join(SHOTS, name + ".png")
    subprocess.run(["import", "-window", "root", path], capture_output=True)
    return path


def window_named(app, title):
    return pyatspi.findDescendant(app, lambda n: n is not None and n.name == title and showing(n) and n.getRole() in (
        pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW), True)


def choose_with_clicks(app, title, name):
    """The menu bar's menu title opened with a click, then its item name clicked."""
    activate("reader")
    pump(0.5)
    bar = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR and showing(n))
    top = bar and pyatspi.findDescendant(bar, lambda n: n is not None and n.name == title, True)
    if not check(top is not None, "the menu bar has %s" % title):
        return False
    click(top)
    item = wait_for(lambda: pyatspi.findDescendant(top, lambda n: n is not None and n.name == name and showing(n)), 10)
    if not check(item is not None, "%s shows %s" % (title, name)):
        press("Escape")
        return False
    click(item)
    return True


def focused_in(window):
    return [(n.getRoleName(), n.name) for n in descendants(window)
            if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSED)]


def disclosure(state):
    return (state.contains(pyatspi.STATE_EXPANDABLE), state.contains(pyatspi.STATE_EXPANDED))


def inspector_headings(app, tree):
    if not choose_with_clicks(app, "Window", "Row Inspector"):
        return
    window = wait_for(lambda: window_named(app, "Inspector"), 15)
    if not check(window is not None, "the Row Inspector shows"):
        return

    def heading():
        return pyatspi.findDescendant(window, lambda n: n is not None and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                      and n.name == "Row" and showing(n))

    def pane_shows():
        return any(n.name == "Child indentation:" and showing(n) for n in descendants(window))
    row = wait_for(heading, 10)
    if not check(row is not None and pane_shows(), "the Row pane shows under its heading"):
        return
    check(disclosure(row.getState()) == (True, True), "the shown pane's heading reads (expandable, expanded) %r"
          % (disclosure(row.getState()),))
    click(row)
    pump(1.5)
    shot("inspector-row-folded")
    folded = wait_for(heading, 10)
    check(folded is not None and not pane_shows() and disclosure(folded.getState()) == (True, False),
          "folded, the pane is gone and its heading reads (expandable, expanded) %r"
          % (disclosure(folded.getState()) if folded else None,))
    if folded is not None:
        click(folded)
        pump(1.5)
    check(wait_for(pane_shows, 10), "a second click shows the pane again")


def radio_groups(app, tree):
    if not choose_with_clicks(app, "Window", "Document Inspector"):
        return
    window = wait_for(lambda: window_named(app, "Inspector"), 15)
    if not check(window is not None, "the Document Inspector shows"):
        return

    def groups():
        return {(n.name, n.description) for n in descendants(window)
                if n.getRole() == pyatspi.ROLE_RADIO_BUTTON and showing(n)}
    read = wait_for(lambda: len(groups()) >= 6 and groups(), 10) or groups()
    shot("inspector-choices")
    expected = {("Always", "Show handle"), ("Never", "Show handle"), ("On hover", "Show handle"),
                ("When hoisted", "Show section title"), ("When editing", "Show section title"),
                ("Always", "Show section title")}
    check(expected <= read, "the inspector's choices read their group's label: %r" % sorted(read))


def backup_interval(app, tree):
    if not choose_with_clicks(app, "Edit", "Preferences..."):
        return
    window = wait_for(lambda: window_named(app, "Preferences"), 15)
    if not check(window is not None, "Preferences shows"):
        return
    pump(1.0)
    backups = pyatspi.findDescendant(window, lambda n: n is not None and n.getRole() == pyatspi.ROLE_CHECK_BOX
                                     and n.name == "Save a backup of changed outlines every" and showing(n))
    if not check(backups is not None and backups.getState().contains(pyatspi.STATE_CHECKED),
                 "Preferences shows backups on"):
        return

    def drawn_minutes():
        return [n.name for n in descendants(window) if n.getRole() == pyatspi.ROLE_LABEL and showing(n)
                and (n.name or "").endswith("minutes")]
    before = drawn_minutes()
    # Clicked twice, the box is as it was and has the focus.
    click(backups)
    pump(0.5)
    click(backups)
    pump(0.5)
    press("Tab")
    pump(1.0)
    spins = [n for n in descendants(window) if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSED)
             and n.getRole() == pyatspi.ROLE_SPIN_BUTTON]
    if not check([n.name for n in spins] == [MINUTES], "Tab from the backups box lands on %r, not %r"
                 % (MINUTES, focused_in(window))):
        return
    value = spins[0].queryValue()
    check(before == ["%d minutes" % value.currentValue], "the interval's value %r is the figure drawn %r"
          % (value.currentValue, before))
    press("Up")
    pump(1.0)
    shot("preferences-interval")
    after = drawn_minutes()
    check(after == ["%d minutes" % value.currentValue] and value.currentValue == 6,
          "Up makes it %r, drawn %r" % (value.currentValue, after))
    press("Down")
    pump(0.5)
    press("Escape")
    pump(0.5)


def page_setup(app, tree):
    if not choose_with_clicks(app, "File", "Page Setup..."):
        return
    window = wait_for(lambda: window_named(app, "Page Setup"), 15)
    if not check(window is not None, "Page Setup shows"):
        return
    pump(1.0)
    shot("page-setup")
    silent = ["%s in %s" % (n.getRoleName(), n.parent.getRoleName()) for n in descendants(window)
              if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSABLE) and not (n.name or "").strip()
              and n.getRole() in (pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL, pyatspi.ROLE_LAYERED_PANE)]
    check(not silent, "Page Setup reads focusable objects without a name: %r" % silent)
    # Tab round the window until the tabs have the focus: wherever it stops, nothing silent reads focused.
    stops = []
    for _ in range(6):
        press("Tab")
        pump(0.8)
        stops.append(focused_in(window))
        if ("page tab list", "General") in stops[-1]:
            break
    check(("page tab list", "General") in stops[-1], "Tab reaches the tabs: %r" % stops)
    silent = [stop for stop in stops if any(not (name or "").strip() for _, name in stop)]
    check(not silent, "Tab stops where a nameless object reads focused: %r" % silent)
    printed_columns(window)
    press("Escape")
    pump(1.0)
    check(window_named(app, "Page Setup") is None, "Escape closes Page Setup")


def printed_columns(window):
    table = pyatspi.findDescendant(window, lambda n: n is not None and n.name == "Printed columns"
                                   and n.getRole() == pyatspi.ROLE_TABLE)
    width = table and pyatspi.findDescendant(table, lambda n: n is not None and n.name == "72")
    if not check(width is not None, "Page Setup lists the Task column's width 72"):
        return

    def cell(name):
        # The hidden row titles carry the names too: the cell is the one shown.
        return next((c for c in (table.getChildAtIndex(i) for i in range(table.childCount))
                     if c.name == name and showing(c)), None)

    def reading(node):
        state = node.getState()
        return (state.contains(pyatspi.STATE_FOCUSED), state.contains(pyatspi.STATE_FOCUSABLE))
    click(width)
    pump(1.0)
    stops = []
    for name in ("Task", "Print Task"):
        press("Left")
        pump(0.8)
        stops.append((name, reading(cell(name))))
    check(stops == [("Task", (True, True)), ("Print Task", (True, True))],
          "Left stops on the name and the checkbox, each read (focused, focusable): %r" % stops)
    press("space")
    pump(1.0)
    shot("page-setup-print-column")
    check(not cell("Print Task").getState().contains(pyatspi.STATE_CHECKED), "Space unchecks Print Task")
    press("space")
    pump(0.5)


def run(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.5)
    inspector_headings(app, tree)
    radio_groups(app, tree)
    backup_interval(app, tree)
    page_setup(app, tree)


SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())

if __name__ == "__main__":
    sys.exit(run_on_outline(run, window_manager=True))
