#!/usr/bin/env python3
"""The drawer button, an inspector's text field and the Find panel, clicked and typed with real X events.

Usage: panels_and_focus.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/rows.cv3: Row 1 .. Row 60,
Row 1 selected) under a window manager and clicks and presses keys with
xdotool, where AT-SPI says the controls are:
- after a click on the toolbar's Drawer button the outline keeps the keys:
  Ctrl+B styles the selected row at once (the title gains its edited mark);
- Alt+letter in an inspector's text field opens the menu bar's menu and types
  nothing into the field;
- the new row Return makes, its text being edited, reads focused while the
  outline has the keys, and not while Ctrl+F has put them in the Find panel's
  field (both read focused);
- the Find panel stays above its document window when a row is clicked, as
  the inspectors do;
- the Save panel's button reads "Save" with a package folder ("Plans.cv3/")
  typed or highlighted, as it would for a file, also after another program
  removed a folder the panel has seen.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

from corvel_ui import scratch_folder
from corvel_ui import activate, check, click, descendants, press, pump, run_on_outline, showing, type_text, wait_for, windows


def title(window):
    return subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()


def stacking():
    """Managed windows, bottom to top, as decimal ids."""
    out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], capture_output=True, text=True).stdout
    return [str(int(word.strip(","), 16)) for word in out.split() if word.startswith("0x")]


def mapped_windows():
    """Every window of the program's class that shows now, popups included."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "corvel"], capture_output=True,
                         text=True).stdout
    return set(out.split())


def single_line_text(node):
    return node.getRole() == pyatspi.ROLE_TEXT and not node.getState().contains(pyatspi.STATE_MULTI_LINE)


def text_of(node):
    text = node.queryText()
    return text.getText(0, text.characterCount)


def drawer_button_leaves_keys_to_outline(app, document):
    button = pyatspi.findDescendant(app, lambda n: n is not None and n.name == "Drawer" and showing(n)
                                    and n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON))
    if not check(button is not None, "the toolbar's Drawer button shows"):
        return
    check("*" not in title(document), "the document starts unedited: %r" % title(document))
    click(button)
    pump(1.5)
    search = wait_for(lambda: pyatspi.findDescendant(
        app, lambda n: n is not None and n.name == "Search" and showing(n)), 10)
    check(search is not None, "the drawer opened")
    press("ctrl+b")
    pump(1.0)
    check(wait_for(lambda: "*" in title(document), 5),
          "Ctrl+B right after the Drawer button styles the row: title %r" % title(document))


def alt_letter_in_inspector_opens_the_menu(app, document):
    press("ctrl+2")  # the Row inspector, with its spacing fields
    pump(1.5)
    inspector = wait_for(lambda: next((w for w in (app.getChildAtIndex(i) for i in range(app.childCount))
                                       if w is not None and "Inspector" in (w.name or "")), None), 10)
    if not check(inspector is not None, "the inspectors' window shows"):
        return
    field = wait_for(lambda: pyatspi.findDescendant(
        inspector, lambda n: n is not None and single_line_text(n) and showing(n)
        and n.getState().contains(pyatspi.STATE_EDITABLE)), 10)
    if not check(field is not None, "the inspector shows an editable text field"):
        return
    click(field)
    pump(0.8)
    check(field.getState().contains(pyatspi.STATE_FOCUSED), "the click put the caret in the field")
    before_text = text_of(field)
    before_windows = mapped_windows()
    press("alt+f")
    pump(1.2)
    popups = mapped_windows() - before_windows
    check(text_of(field) == before_text, "Alt+F typed nothing: %r became %r" % (before_text, text_of(field)))
    check(len(popups) == 1, "Alt+F opened the File menu over the panel (new windows: %r)" % sorted(popups))
    press("Escape")
    pump(0.8)
    check(not (mapped_windows() - before_windows), "Escape closed the menu")
    check(text_of(field) == before_text, "the field kept its text: %r" % text_of(field))


def focused_in(app):
    return [(n.getRoleName(), n.name) for n in descendants(app)
            if showing(n) and n.getState().contains(pyatspi.STATE_FOCUSED)]


def edited_cell_reads_focused_with_the_keys(app, tree):
    """A cell being edited reads focused only while its outline has the keys, not beside the Find panel's field."""
    activate("rows")
    pump(0.8)
    press("Return")
    editing = wait_for(lambda: [n for n in descendants(tree) if n.getRole() == pyatspi.ROLE_TEXT and showing(n)
                                and n.getState().contains(pyatspi.STATE_FOCUSED)], 10)
    if not check(editing, "Return edits a new row's text: %r" % focused_in(app)):
        return
    cell = (editing[0].getRoleName(), editing[0].name)
    check(focused_in(app) == [cell], "the edited cell alone reads focused: %r" % focused_in(app))
    press("ctrl+f")
    panel = wait_for(lambda: windows("^Find$"), 10)
    pump(1.5)
    shot("find-over-edited-cell")
    check(panel and focused_in(app) == [("text", "Find:")],
          "Ctrl+F while editing: the Find field alone reads focused, not the edited cell beside it: %r"
          % focused_in(app))
    activate("rows")
    pump(1.5)
    check(focused_in(app) == [cell], "back in the outline, the edited cell reads focused again: %r" % focused_in(app))
    press("Escape")
    pump(1.0)


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], capture_output=True)


def find_panel_stays_above(app, document, tree):
    activate("rows")
    pump(0.8)
    press("ctrl+f")
    panel = wait_for(lambda: windows("^Find$"), 10)
    if not check(panel, "Ctrl+F shows the Find panel"):
        return
    pump(1.0)
    click(tree.getChildAtIndex(1))
    pump(1.5)
    order = stacking()
    check(document in order and panel[0] in order and order.index(panel[0]) > order.index(document),
          "the Find panel stays above its document after a click on a row (stacking %r, panel %s, document %s)"
          % (order, panel[0], document))


def save_panel_names_its_button_save_over_a_package(app):
    folder = scratch_folder("corvel-save-")
    os.makedirs(os.path.join(folder, "Plans.cv3"))
    activate("rows")
    pump(0.8)
    press("ctrl+shift+s")

    def accept_button():
        for i in range(app.childCount):
            window = app.getChildAtIndex(i)
            if window is None:
                continue
            button = pyatspi.findDescendant(window, lambda n: n is not None and showing(n)
                                            and n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                            and n.name in ("Save", "Open"))
            if button is not None:
                return button
        return None
    if not check(wait_for(accept_button, 10), "Save As shows the save panel"):
        return
    def button_reads_save():
        # The panel renames its button as the typed name is looked up; a loaded machine is slow to say so.
        deadline = time.time() + 10
        while time.time() < deadline:
            pump(0.25)
            button = accept_button()
            if button is not None and button.name == "Save":
                return True
        return False

    pump(1.0)
    typed_packages_read_save(accept_button)
    press("ctrl+a")
    type_text(os.path.join(folder, "Plans.cv3"))
    check(button_reads_save(), "a typed package: the button reads %r" % accept_button().name)
    # Into the folder, then the package highlighted in its list.
    press("ctrl+a")
    type_text(folder + "/")
    press("Return")
    pump(1.5)
    entry = wait_for(lambda: pyatspi.findDescendant(app, lambda n: n is not None and n.name == "Plans.cv3"
                                                    and showing(n) and n.getRole() != pyatspi.ROLE_TEXT), 10)
    if check(entry is not None, "the panel lists Plans.cv3"):
        click(entry)
        check(button_reads_save(), "a highlighted package: the button reads %r" % accept_button().name)
    press("Escape")
    pump(1.0)


def typed_packages_read_save(accept_button):
    """Packages' paths typed one after another while another program removes the folder typed before.

    The panel hears the removal and retitled its button "Open" over the typed package, after our "Save",
    on screen and to a reader alike. What a reader heard is read again afresh, so the two must agree too.
    """
    from gi.repository import Atspi
    button = accept_button()
    parent = scratch_folder("corvel-typed-")
    previous = None
    heard = []
    for attempt in range(4):
        folder = tempfile.mkdtemp(dir=parent)
        os.makedirs(os.path.join(folder, "Plans.cv3"))
        press("ctrl+a")
        type_text(os.path.join(folder, "Plans.cv3"))
        pump(1.0)
        if previous:
            shutil.rmtree(previous)
        previous = folder
        pump(2.0)
        said = button.name
        Atspi.Accessible.clear_cache(button)
        heard.append((said, button.name))
    check(all(pair == ("Save", "Save") for pair in heard),
          "typed packages: the button read (as heard, afresh) %r" % heard)


def run(app, tree):
    if not check(activate("rows"), "the document window shows"):
        return
    pump(1.5)
    document = windows("rows")[0]
    drawer_button_leaves_keys_to_outline(app, document)
    edited_cell_reads_focused_with_the_keys(app, tree)
    alt_letter_in_inspector_opens_the_menu(app, document)
    find_panel_stays_above(app, document, tree)
    save_panel_names_its_button_save_over_a_package(app)


SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())

if __name__ == "__main__":
    sys.exit(run_on_outline(run, window_manager=True))
