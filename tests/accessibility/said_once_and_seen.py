#!/usr/bin/env python3
"""Inspectors, the drawer, Preferences and the print panel as a reader hears them beside what they draw.

Usage: said_once_and_seen.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3) under a window
manager and, through AT-SPI, screenshots and real X clicks and keys:
- Window > Row Inspector: a value typed into Before row lights its
  take-inherited button; Shift+Tab from After row puts the keys on it, and the
  window then draws the focus on it (a ring round the dot: the screenshot
  differs from the one taken while After row had the keys), as the reader
  says it is focused;
- the Row inspector's section headings (Numbering, Spacing, Advanced) read
  their words once: no description that repeats the name;
- the toolbar's Drawer: the search field's buttons and the small buttons under
  the sections read their names once, and Section Actions still offers its
  menu; the field's Clear reads showing only while the field has text, where
  the window draws it (over the empty field it read showing, not drawn);
- Edit > Preferences, Sound Recording: the Change button reads labelled by
  "Compression:", the words drawn beside it (it read a bare "Change"); with
  no input device no empty label reads showing beside it, nor under Keynote
  Export's slide buttons with no theme (each read an empty label, drawn blank);
- File > Print...: every button of the preview's toolbar reads its name once
  (each read its tip, the same words, as its description), keeps its role and
  the state drawn (Fit page checked, First page unavailable), and Zoom in
  pressed through the reader's action zooms in, as the window then shows.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import (activate, check, choose_with_clicks, click, descendants, preferences_pane, press, pump,
                       run_on_outline, screenshot, showing, type_text, wait_for, window_holding)

SHOTS = os.environ.get("CORVEL_SHOTS") or tempfile.mkdtemp(prefix="corvel-said-once-")


def shot(name):
    return screenshot(SHOTS, name)


def pixels_differing(first, second, box, margin=2):
    """How many pixels differ between two screenshots inside box grown by margin."""
    geometry = "%dx%d+%d+%d" % (box.width + 2 * margin, box.height + 2 * margin, box.x - margin, box.y - margin)
    crops = []
    for path in (first, second):
        crop = path[:-4] + "-crop.png"
        subprocess.run(["convert", path, "-crop", geometry, "+repage", crop], capture_output=True)
        crops.append(crop)
    result = subprocess.run(["compare", "-metric", "AE"] + crops + ["null:"], capture_output=True, text=True)
    try:
        return int(float(result.stderr.split()[0]))
    except (IndexError, ValueError):
        return -1


def shown(node, role, name):
    return next((n for n in descendants(node) if n.getRole() == role and n.name == name and showing(n)), None)


def said_twice(nodes):
    """(role, name) of each node whose description repeats its name."""
    return [(n.getRoleName(), n.name) for n in nodes
            if n.name and (n.description or "").strip().lower() == n.name.strip().lower()]


def inspector_focus_ring(app, tree):
    if not choose_with_clicks(app, "Window", "Row Inspector"):
        return
    window = wait_for(lambda: window_holding(app, "Inspector"), 15)
    field = window and wait_for(lambda: shown(window, pyatspi.ROLE_TEXT, "Before row:"), 10)
    if not check(field is not None, "the Row Inspector shows Before row"):
        return
    click(field)
    pump(0.5)
    press("ctrl+a")
    type_text("7")
    press("Tab")
    pump(1.5)
    button = shown(window, pyatspi.ROLE_PUSH_BUTTON, "Take Inherited Before row")
    if not check(button is not None, "Before row set here, its take-inherited button shows"):
        return
    focus = [n.name for n in descendants(window) if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSED)]
    check(focus == ["After row:"], "Tab from Before row puts the keys on After row: %r" % focus)
    unfocused = shot("take-inherited-unfocused")
    press("shift+Tab")
    pump(1.5)
    focus = [n.name for n in descendants(window) if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSED)]
    focused = shot("take-inherited-focused")
    if not check(focus == ["Take Inherited Before row"], "Shift+Tab reads the button focused: %r" % focus):
        return
    box = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    drawn = pixels_differing(unfocused, focused, box)
    # A ring round a 12-pixel button changes a few dozen pixels; the dot alone is drawn the same.
    check(drawn >= 12, "the window draws the focus on the focused button: %d pixels of its place changed "
          "(screenshots %s, %s)" % (drawn, unfocused, focused))


def inspector_headings_once(app, tree):
    window = window_holding(app, "Inspector")
    if not check(window is not None, "the Inspector shows"):
        return
    headings = [n for n in descendants(window) if n.getRole() == pyatspi.ROLE_LABEL and showing(n)
                and n.name in ("Numbering", "Spacing", "Advanced")]
    check(len(headings) == 3, "the Row pane shows its three headings: %r" % [n.name for n in headings])
    read = [(n.name, n.description) for n in headings]
    check(not said_twice(headings), "the headings read their words once (name, description): %r" % read)


def drawer_buttons_once(app, tree):
    window = window_holding(app, "reader.cv3")
    drawer = window and shown(window, pyatspi.ROLE_PUSH_BUTTON, "Drawer")
    if not check(drawer is not None, "the toolbar has Drawer"):
        return
    activate("reader")
    click(drawer)
    field = wait_for(lambda: shown(window, pyatspi.ROLE_TEXT, "Search"), 10)
    if not check(field is not None, "the drawer shows its search field"):
        return
    pump(1.0)
    shot("drawer")
    names = ["Search Options", "Clear", "New Section", "Delete Section", "Section Actions"]
    buttons = [n for n in descendants(window) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name in names]
    check(sorted(n.name for n in buttons) == sorted(names), "the drawer has its buttons: %r"
          % [n.name for n in buttons])
    check(not said_twice(buttons), "the drawer's buttons read their names once: %r"
          % [(n.name, n.description) for n in buttons])
    actions = next((n for n in buttons if n.name == "Section Actions"), None)
    if actions is not None:
        offered = [actions.queryAction().getName(i) for i in range(actions.queryAction().nActions)]
        check(any(name.lower() == "showmenu" for name in offered) and actions.getState().contains(pyatspi.STATE_ENABLED),
              "Section Actions still offers its menu: %r" % offered)
    clear_shown_as_drawn(window, field)
    click(drawer)
    pump(1.0)


def clear_shown_as_drawn(window, field):
    """The search field's Clear reads showing only while the field has text, as the window draws it."""
    def clear():
        return next((n for n in descendants(field) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "Clear"),
                    None)
    empty = shot("search-empty")
    button = clear()
    check(button is None or not showing(button), "over the empty field Clear, not drawn, reads hidden")
    click(field)
    pump(0.5)
    type_text("zz")
    pump(1.5)
    typed = shot("search-typed")
    button = clear()
    if not check(button is not None and showing(button), "with text in the field Clear reads showing"):
        return
    box = button.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check(pixels_differing(empty, typed, box, 0) > 20, "and the window draws it there")
    press("ctrl+a")
    press("BackSpace")
    pump(1.5)
    button = clear()
    check(button is None or not showing(button), "the field emptied, Clear reads hidden again")


def compression_labelled(app, tree):
    window = preferences_pane(app, "Sound Recording")
    if window is None:
        return
    change = wait_for(lambda: shown(window, pyatspi.ROLE_PUSH_BUTTON, "Change"), 10)
    shot("sound-recording")
    if not check(change is not None, "the Sound Recording pane shows Change"):
        return
    labels = [r.getTarget(i).name for r in change.getRelationSet()
              if r.getRelationType() == pyatspi.RELATION_LABELLED_BY for i in range(r.getNTargets())]
    check(labels == ["Compression:"], "Change reads labelled by the words beside it: %r" % labels)
    label = shown(window, pyatspi.ROLE_LABEL, "Compression:")
    check(label is not None and change.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y
          - label.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y in range(-4, 5),
          "the label is drawn on Change's row")
    check(not empty_labels(window), "with no input device no empty label reads showing beside Change: %r"
          % empty_labels(window))
    # Keynote Export with no theme: the slides' name lines say nothing, and read nothing.
    keynote = pyatspi.findDescendant(window, lambda n: n is not None and n.getRole() == pyatspi.ROLE_LIST_ITEM
                                     and n.name == "Keynote Export")
    if check(keynote is not None, "Preferences lists Keynote Export"):
        click(keynote)
        shown_pane = wait_for(lambda: shown(window, pyatspi.ROLE_PUSH_BUTTON, "Choose Theme..."), 10)
        shot("keynote-export")
        check(shown_pane is not None and not empty_labels(window),
              "Keynote Export with no theme shows no empty label: %r" % empty_labels(window))
    press("Escape")
    pump(1.0)
    if window_holding(app, "Preferences") is not None:
        press("ctrl+w")
        pump(1.0)


def empty_labels(window):
    """The boxes of labels that read showing with no words (a reader meets an empty label there)."""
    return [tuple(getattr(n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS), k) for k in ("x", "y", "width"))
            for n in descendants(window) if n.getRole() == pyatspi.ROLE_LABEL and showing(n) and not n.name]


def print_toolbar_once(app, tree):
    if not choose_with_clicks(app, "File", "Print..."):
        return
    window = wait_for(lambda: window_holding(app, "Print"), 20)
    bar = window and wait_for(lambda: shown(window, pyatspi.ROLE_TOOL_BAR, "Preview"), 10)
    if not check(bar is not None, "the print panel shows its toolbar"):
        return
    pump(1.5)
    before = shot("print-panel")
    buttons = [n for n in descendants(bar) if showing(n) and n.getRole() in (pyatspi.ROLE_PUSH_BUTTON,
                                                                             pyatspi.ROLE_CHECK_BOX)]
    check(len(buttons) >= 12, "the toolbar shows its buttons: %r" % [n.name for n in buttons])
    check(not said_twice(buttons), "the toolbar's buttons read their names once: %r"
          % [(n.name, n.description) for n in buttons])
    read = {n.name: (n.getRoleName(), n.getState().contains(pyatspi.STATE_ENABLED),
                     n.getState().contains(pyatspi.STATE_CHECKED)) for n in buttons}
    expected = {"Fit page": ("check box", True, True), "Fit width": ("check box", True, False),
                "Zoom in": ("push button", True, False), "First page": ("push button", False, False),
                "Print": ("push button", True, False)}
    check({k: read.get(k) for k in expected} == expected, "roles and states read as drawn:\n  %r\n  expected %r"
          % ({k: read.get(k) for k in expected}, expected))
    zoom = shown(bar, pyatspi.ROLE_COMBO_BOX, (next((n.name for n in descendants(bar)
                                                     if n.getRole() == pyatspi.ROLE_COMBO_BOX), None)))
    zoom_in = next((n for n in buttons if n.name == "Zoom in"), None)
    if not check(zoom is not None and zoom_in is not None, "the toolbar shows the zoom box and Zoom in"):
        return
    figure = zoom.name
    action = zoom_in.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check("press" in [n.lower() for n in names], "Zoom in offers Press: %r" % names)
    if "press" in [n.lower() for n in names]:
        action.doAction([n.lower() for n in names].index("press"))
    pump(1.5)
    after = shot("print-panel-zoomed")
    check(zoom.name != figure and float(zoom.name.rstrip("%")) > float(figure.rstrip("%")),
          "Zoom in pressed by the reader zooms in: %r, before %r" % (zoom.name, figure))
    box = zoom.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    check(pixels_differing(before, after, box, 0) > 0, "the window draws the new figure")
    press("Escape")
    pump(1.0)


def run(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    inspector_focus_ring(app, tree)
    inspector_headings_once(app, tree)
    drawer_buttons_once(app, tree)
    compression_labelled(app, tree)
    print_toolbar_once(app, tree)


if __name__ == "__main__":
    print("screenshots in", SHOTS, flush=True)
    sys.exit(run_on_outline(run, window_manager=True))
