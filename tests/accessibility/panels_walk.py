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
- Edit > Preferences: the pane list's current item reads focused while the
  list has the keys; Tab goes as drawn, to the pane's first control, then its
  controls top to bottom, Restore Defaults below them, and back to the list,
  each stop the only object read focused, the item still selected as drawn;
- Edit > Preferences: Tab from "Save a backup of changed outlines every"
  lands on the interval, a spin button named "Minutes between backups" with
  the minutes drawn beside it as its value; Up adds a minute, and the window
  draws the new figure;
- File > Page Setup: the items of its closed combo boxes do not read showing;
  the Page size pop-up opened with a click reads showing the items drawn in
  its list and no others, its current item focused; closed, none shows again;
- File > Page Setup: the current tab reads selected and, only once Tab
  brings the focus to the tabs, focused;
- File > Page Setup: nothing in it reads focusable without a name (the frame
  round its tabs did), and at each stop of Tab on the way to the tabs only
  named objects read focused (that frame read focused with them); in the
  printed columns, Left from a width stops on the column's name and its
  Print checkbox, each read focusable as well as focused, and Space there
  unchecks the column;
- File > Print...: as it opens the zoom box alone reads focused, not its field
  beside it (both did), the field reading the figure drawn, and a figure
  typed there reads in both;
- File > Print...: nothing in it reads focusable without a name (the
  viewport under the pages did), nothing in it reads as a window (the
  nameless frame round its toolbar did), and its choices read the checkbox drawn
  above their group ("Checked rows": "Leave out rows by their checkbox");
- File > Print...: Tab from the zoom field on reaches the preview of the
  pages, named, and every stop reads one named object focused (the frame
  round the pages read focused beside them, both nameless);
- File > Open...: the panel's corner grip reads a name and a known role (an image),
  and no item of a list that is not drawn (the closed pop-ups, the file list
  hidden behind the detail view) reads showing; a click on the first file in
  the detail view makes its cell read focused and selected, and Tab on to the
  file name field leaves that field alone read focused, the cell selected;
- after an edit, Ctrl+W asks whether to save: at each Tab stop only the
  button with the focus reads focused (the row of buttons read focused with
  its first button, Cancel).
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import (activate, check, choose_with_clicks, click, descendants, press, pump, run_on_outline, showing,
                       type_text, wait_for)

MINUTES = "Minutes between backups"


def shot(name):
    path = os.path.join(SHOTS, name + ".png")
    subprocess.run(["import", "-window", "root", path], capture_output=True)
    return path


def window_named(app, title):
    return pyatspi.findDescendant(app, lambda n: n is not None and n.name == title and showing(n) and n.getRole() in (
        pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW), True)


def hidden_items(window):
    """Items that read showing in a list that does not: a closed pop-up's, a view hidden behind another."""
    lists = [n for n in descendants(window) if n.getRole() == pyatspi.ROLE_LIST and not showing(n)]
    return ["%s in %s" % (item.name, listed.parent.name if listed.parent else "?") for listed in lists
            for item in (listed.getChildAtIndex(i) for i in range(listed.childCount)) if showing(item)]


def focused_in(window):
    return [(n.getRoleName(), n.name) for n in descendants(window)
            if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSED)]


def focused_in_at(window):
    """(role, name, top) of each object read focused."""
    return [(n.getRoleName(), n.name, n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y)
            for n in descendants(window) if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSED)]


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


def pane_list(app, tree):
    if not choose_with_clicks(app, "Edit", "Preferences..."):
        return
    window = wait_for(lambda: window_named(app, "Preferences"), 15)
    if not check(window is not None, "Preferences shows"):
        return
    panes = pyatspi.findDescendant(window, lambda n: n is not None and n.getRole() == pyatspi.ROLE_LIST
                                   and n.name == "Panes")
    general = panes and next((panes.getChildAtIndex(i) for i in range(panes.childCount)
                              if panes.getChildAtIndex(i).name == "General"), None)
    if not check(general is not None, "Preferences lists its General pane"):
        return
    click(general)
    pump(1.0)

    def reading():
        state = general.getState()
        return (state.contains(pyatspi.STATE_SELECTED), state.contains(pyatspi.STATE_FOCUSED))
    check(reading() == (True, True) and focused_in(window) == [("list", "Panes"), ("list item", "General")],
          "clicked, General reads (selected, focused) %r, the list with it: %r" % (reading(), focused_in(window)))
    press("Tab")
    pump(1.0)
    shot("preferences-tab-from-panes")
    focused = focused_in(window)
    check(focused == [("check box", "Reopen outlines that were open when you quit")],
          "Tab from the panes goes to the pane's first control alone read focused, not %r" % focused)
    check(reading() == (True, False), "away from the list, General reads (selected, focused) %r" % (reading(),))
    # On round the window: the pane's controls top to bottom, then the button below them, then the list.
    stops = [focused_in_at(window)]
    for _ in range(12):
        press("Tab")
        pump(0.6)
        stops.append(focused_in_at(window))
        if ("list", "Panes") in [stop[:2] for stop in stops[-1]]:
            break
    walk = [stop[0] for stop in stops if len(stop) == 1]
    check(len(walk) == len(stops) - 1 and len(walk) >= 5 and walk[-1][:2] == ("push button", "Restore Defaults"),
          "Tab walks the pane, then Restore Defaults, one object at a time, before the list: %r" % stops)
    # A field beside its checkbox sits a few pixels higher on the same line.
    tops = [top for _, _, top in walk]
    check(all(later >= earlier - 5 for earlier, later in zip(tops, tops[1:])),
          "the pane's controls come top to bottom: %r" % walk)
    press("Escape")
    pump(1.0)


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
    closed_popups(window)
    tabs = pyatspi.findDescendant(window, lambda n: n is not None and n.getRole() == pyatspi.ROLE_PAGE_TAB_LIST)
    general = tabs and pyatspi.findDescendant(tabs, lambda n: n is not None and n.getRole() == pyatspi.ROLE_PAGE_TAB
                                              and n.name == "General")
    if not check(general is not None, "Page Setup has a General tab"):
        return

    def tab_reading():
        state = general.getState()
        return (state.contains(pyatspi.STATE_SELECTED), state.contains(pyatspi.STATE_FOCUSED))
    away = focused_in(window)
    check(("page tab list", "General") not in away and tab_reading() == (True, False),
          "with the focus on %r, the current tab reads (selected, focused) %r" % (away, tab_reading()))
    # Tab round the window until the tabs have the focus: wherever it stops, nothing silent reads focused.
    stops = []
    for _ in range(6):
        press("Tab")
        pump(0.8)
        stops.append(focused_in(window))
        if ("page tab list", "General") in stops[-1]:
            break
    check(("page tab list", "General") in stops[-1], "Tab reaches the tabs: %r" % stops)
    early = [stop for stop in stops[:-1] if any(role == "page tab" for role, _ in stop)]
    check(not early and tab_reading() == (True, True),
          "a tab reads focused only once the tabs have the focus (%r), then General (selected, focused) %r"
          % (early, tab_reading()))
    silent = [stop for stop in stops if any(not (name or "").strip() for _, name in stop)]
    check(not silent, "Tab stops where a nameless object reads focused: %r" % silent)
    printed_columns(window)
    press("Escape")
    pump(1.0)
    check(window_named(app, "Page Setup") is None, "Escape closes Page Setup")


def closed_popups(window):
    hidden = hidden_items(window)
    check(not hidden, "closed pop-ups' items read showing: %r" % hidden[:8])
    size = pyatspi.findDescendant(window, lambda n: n is not None and n.getRole() == pyatspi.ROLE_COMBO_BOX
                                  and n.name == "A4" and showing(n))
    if not check(size is not None, "Page Setup shows the Page size pop-up on A4"):
        return
    focus_before = focused_in(window)
    click(size)
    pump(1.5)
    listed = size.getChildAtIndex(0)
    opened = listed is not None and wait_for(lambda: showing(listed), 10)
    shot("page-setup-paper-sizes")
    if check(opened, "a click opens the Page size list"):
        box = listed.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

        def drawn(item):
            e = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return e.y < box.y + box.height and e.y + e.height > box.y and e.height > 0
        items = [listed.getChildAtIndex(i) for i in range(listed.childCount)]
        wrong = [(i.name, showing(i)) for i in items if showing(i) != drawn(i)]
        check(items and any(drawn(i) for i in items) and not wrong,
              "open, the items read showing as drawn in the list, except %r" % wrong[:8])
        current = [(i.name, i.getState().contains(pyatspi.STATE_SELECTED)) for i in items
                   if i.getState().contains(pyatspi.STATE_FOCUSED)]
        check(current == [("A4", True)], "open, the current size reads focused and selected: %r" % current)
    press("Escape")
    pump(1.0)
    hidden = hidden_items(window)
    check(listed is not None and not showing(listed) and not hidden,
          "closed again, the list's items read showing: %r" % hidden[:8])
    check(focused_in(window) == focus_before, "Escape gives the focus back to %r, not %r"
          % (focus_before, focused_in(window)))


def open_panel(app, tree):
    if not choose_with_clicks(app, "File", "Open..."):
        return
    window = wait_for(lambda: window_named(app, "Open"), 15)
    if not check(window is not None, "the Open panel shows"):
        return
    pump(1.5)
    shot("open-panel")
    frame = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)

    def in_corner(node):
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.width > 0 and e.x + e.width >= frame.x + frame.width - 2 and e.y + e.height >= frame.y + frame.height - 2
    corner = [(n.getRoleName(), n.name) for n in descendants(window) if n is not window and showing(n) and in_corner(n)
              and n.childCount == 0]
    check(("image", "Resize grip") in corner and all(name and role not in ("unknown", "filler") for role, name in corner),
          "the panel's corner grip reads %r" % corner)
    unknown = [(n.getRoleName(), n.name) for n in descendants(window) if showing(n) and n.getRole() == pyatspi.ROLE_UNKNOWN]
    check(not unknown, "the Open panel shows nothing of no known role: %r" % unknown)
    hidden = hidden_items(window)
    check(not hidden, "in the Open panel, items of lists not drawn read showing: %r" % hidden[:8])
    detail_view(window)
    press("Escape")
    pump(1.0)


def detail_view(window):
    files = pyatspi.findDescendant(window, lambda n: n is not None and n.getRole() == pyatspi.ROLE_TREE
                                   and n.name == "Files" and showing(n))
    # The first file or folder listed, under the titles: the panel opens where the program started.
    cell = files and next((c for c in (files.getChildAtIndex(i) for i in range(files.childCount))
                           if c.getRole() == pyatspi.ROLE_TABLE_CELL), None)
    if not check(cell is not None and cell.name and showing(cell), "the Open panel's detail view lists a file"):
        return
    name = cell.name

    def reading():
        state = cell.getState()
        return (state.contains(pyatspi.STATE_SELECTED), state.contains(pyatspi.STATE_FOCUSED))
    box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    hit = files.queryComponent().getAccessibleAtPoint(box.x + 4, box.y + box.height // 2, pyatspi.DESKTOP_COORDS)
    check(hit is not None and hit.name == name and hit.getRole() == pyatspi.ROLE_TABLE_CELL,
          "the reader finds %r where it is drawn, not %r" % (name, hit and hit.name))
    click(cell)
    pump(1.0)
    check(reading() == (True, True) and focused_in(window) == [("tree", "Files"), ("table cell", name)],
          "clicked, the file reads (selected, focused) %r, the view with it: %r" % (reading(), focused_in(window)))
    press("Tab")
    pump(1.0)
    shot("open-panel-tab-from-files")
    focused = focused_in(window)
    check(focused == [("text", "File name:")] and reading() == (True, False),
          "Tab on to the file name leaves it alone read focused, not %r; the file reads (selected, focused) %r"
          % (focused, reading()))


def print_panel(app, tree):
    activate("reader")
    pump(0.5)
    press("ctrl+p")
    dialog = wait_for(lambda: next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                                    if w is not None and (w.name or "").startswith("Print") and showing(w)), None), 20)
    if not check(dialog is not None, "File > Print... shows its panel"):
        return
    pump(1.0)
    shot("print-panel")
    # The viewport under the pages read a focusable filler without a name beside them.
    silent = ["%s in %s %r" % (n.getRoleName(), n.parent.getRoleName(), n.parent.name) for n in descendants(dialog)
              if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSABLE) and not (n.name or "").strip()]
    check(not silent, "the print panel reads focusable objects without a name: %r" % silent)
    inner = [(n.getRoleName(), n.name) for n in descendants(dialog) if n is not dialog and showing(n)
             and n.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW)]
    check(not inner, "the print panel reads windows inside it: %r" % inner)
    choices = {(n.name, n.description) for n in descendants(dialog) if n.getRole() == pyatspi.ROLE_RADIO_BUTTON
               and showing(n)}
    check(choices == {("Checked rows", "Leave out rows by their checkbox"),
                      ("Unchecked rows", "Leave out rows by their checkbox"),
                      ("As shown in the document", "Print notes"), ("All notes expanded", "Print notes")},
          "the print panel's choices read the checkbox drawn above them: %r" % sorted(choices))
    # The zoom box has the keys as the panel opens; its field (Qt's focus proxy is the box) must not
    # read focused beside it, and still reads the figure drawn, and what is typed there.
    box = pyatspi.findDescendant(dialog, lambda n: n is not None and n.getRole() == pyatspi.ROLE_COMBO_BOX
                                 and n.description == "Zoom" and showing(n))
    field = box and pyatspi.findDescendant(box, lambda n: n is not None and n.getRole() == pyatspi.ROLE_TEXT)
    if not check(field is not None, "the print panel has a Zoom box with a field"):
        return
    opened = focused_in(dialog)
    check(opened == [("combo box", box.name)], "the zoom box alone reads focused, not %r" % opened)
    check(field.queryText().getText(0, -1) == box.name and field.getState().contains(pyatspi.STATE_EDITABLE),
          "the zoom field reads the figure drawn %r, editable: %r" % (box.name, field.queryText().getText(0, -1)))
    press("End")
    press("shift+Home")
    type_text("80")
    press("Return")
    pump(1.5)
    shot("print-zoom-typed")
    typed = focused_in(dialog)
    figure = field.queryText().getText(0, -1)
    check(typed == [("combo box", figure)] and figure.startswith("80") and figure != opened[0][1],
          "80 typed: the box alone reads focused with the new figure %r, the field reads it too: %r" % (typed, figure))
    # From the zoom field over the page number to the pages and on to the options beside them.
    stops = []
    for _ in range(3):
        press("Tab")
        pump(0.8)
        stops.append(focused_in(dialog))
    shot("print-preview-pages")
    check(("filler", "Print preview") in [s[0] for s in stops if s],
          "Tab reaches the pages, read by name: %r" % stops)
    wrong = [stop for stop in stops if len(stop) != 1 or not (stop[0][1] or "").strip()]
    check(not wrong, "each Tab stop in the print panel reads one named object focused, not %r" % wrong)
    press("Escape")
    pump(1.5)


def save_question(app, tree):
    """Last: it leaves the outline edited."""
    activate("reader")
    pump(0.5)
    press("ctrl+b")
    pump(1.0)
    press("ctrl+w")
    question = wait_for(lambda: pyatspi.findDescendant(app, lambda n: n is not None and showing(n)
                                                       and n.getRole() == pyatspi.ROLE_LABEL
                                                       and "Do you want to save" in (n.name or "")), 10)
    if not check(question is not None, "after an edit, Ctrl+W asks whether to save"):
        return
    window = question
    while window.parent is not None and window.getRole() not in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT,
                                                                   pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW):
        window = window.parent
    pump(1.0)
    stops = [focused_in(window)]
    for _ in range(3):
        press("Tab")
        pump(0.8)
        stops.append(focused_in(window))
    shot("save-question-tab")
    buttons = sorted(stop[0][1] for stop in stops[:3] if len(stop) == 1)
    check(buttons == ["Cancel", "Don't Save", "Save"] and all(len(stop) == 1 and stop[0][0] == "push button"
                                                               for stop in stops),
          "each Tab stop in the question reads its button alone focused: %r" % stops)
    press("Escape")
    pump(1.0)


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
    pane_list(app, tree)
    backup_interval(app, tree)
    page_setup(app, tree)
    print_panel(app, tree)
    open_panel(app, tree)
    save_question(app, tree)


SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())

if __name__ == "__main__":
    sys.exit(run_on_outline(run, window_manager=True))
