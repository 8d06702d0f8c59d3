#!/usr/bin/env python3
"""The panels a reader opens from the menus, the colour wells, and a column title edited in place.

Usage: panels_and_editors.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3) under a window
manager and, through AT-SPI and real X keys and clicks:
- opens the About box, the Spelling panel, the Fonts panel, the sections
  drawer and the inspectors from the menu bar, as a reader's user does: each shows the
  controls listed for it, named as the window shows them, and no control that
  takes the focus in them is silent (no empty or meaningless name);
- presses Tab round the document window, the inspectors and Preferences:
  wherever it stops, a reader hears a name;
- clicks the Row inspector's "Gutter color" checkbox and presses Tab: the
  focus lands on the colour well beside it, a button named like the
  checkbox, and Space opens the Colors panel and marks the well pressed;
- a click in the first row's Due cell edits it: the reader finds an editable
  text there named Due, and hears the date as typed;
- Outline > Add Column: the title editor has the focus, inside the column
  titles, named "Column title", with the new title selected; typed keys reach
  it; Return ends the edit and the title reads as typed;
- Tab to the column titles, then Left: the title the arrow keys are on has
  the focus and a reader is told so;
- Outline > Hoist: the row's title shown above the outline reads as the
  "Section title" field.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import re
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import (activate, check, click, descendants, press, pump, run_on_outline, showing, type_text,
                       wait_for, windows)

# A name made of digits and symbols only ("1", "+", "▾") says nothing.
MEANINGLESS = re.compile(r"^[\W\d_]*$")
# The roles a person reaches with Tab or a click and hears by name.
CONTROL_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_TEXT, pyatspi.ROLE_LIST,
    pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_SLIDER, pyatspi.ROLE_LABEL,
    pyatspi.ROLE_FRAME,
}
TEXT, LIST, LABEL, BUTTON = pyatspi.ROLE_TEXT, pyatspi.ROLE_LIST, pyatspi.ROLE_LABEL, pyatspi.ROLE_PUSH_BUTTON

# (menu path, window title, (role, name) pairs it must show; a name ending in "…" is a prefix).
PANELS = [
    ("Help>About Corvel", "About Corvel", [(LABEL, "Corvel is an outliner for the Linux desktop.…")]),
    ("Edit>Spelling>Spelling...", "Spelling", [(TEXT, "Word"), (LIST, "Guesses")]),
    ("Format>Font>Show Fonts", "Fonts", [(TEXT, "Font"), (LIST, "Font"), (TEXT, "Font style"), (LIST, "Font style"),
                                         (TEXT, "Size")]),
    ("View>Show Sections", "Sections", [(pyatspi.ROLE_TREE, "Sections")]),
    ("Window>Row Inspector", "Inspector", [(BUTTON, "Gutter color")]),
    ("Window>Document Inspector", "Inspector", [(BUTTON, "Alternate row color"), (BUTTON, "Horizontal grid"),
                                                (BUTTON, "Vertical grid")]),
]


def shot(name):
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], capture_output=True)


def menu_item(app, path):
    """The menu bar's item at path ("Menu>Item"), breadth first so that Format > Font > Outline is not the Outline menu."""
    node = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR and showing(n))
    for name in path.split(">"):
        if node is None:
            return None
        node = pyatspi.findDescendant(node, lambda n: n is not None and n.name == name and n.getRole() in (
            pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_MENU), True)
    return node


def choose(app, path):
    item = menu_item(app, path)
    if not check(item is not None, "the menu bar has %s" % path):
        return False
    item.queryAction().doAction(0)
    return True


def window_named(app, title):
    """The window titled so; a drawer is a window inside its document's."""
    return pyatspi.findDescendant(app, lambda n: n is not None and n.name == title and showing(n) and n.getRole() in (
        pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW), True)


def matches(node, role, name):
    if node.getRole() != role:
        return False
    return (node.name or "").startswith(name[:-1]) if name.endswith("…") else node.name == name


def focused(window):
    """What has the focus in window (each window keeps a focus of its own)."""
    return [n for n in descendants(window) if n.getState().contains(pyatspi.STATE_FOCUSED) and showing(n)]


def heard_focus(heard):
    """A listener that keeps (role, name) of each node a reader is told has the focus."""
    def listen(event):
        try:
            if event.detail1:
                heard.append((event.source.getRoleName(), event.source.name))
        except Exception:  # a node gone before its event was read was heard by no one
            pass
    return listen


def panels_name_their_controls(app, tree):
    for path, title, expected in PANELS:
        activate("reader")
        pump(0.8)
        if not choose(app, path):
            continue
        window = wait_for(lambda: window_named(app, title), 15)
        if not check(window is not None, "%s shows the %s window" % (path, title)):
            continue
        pump(1.5)
        shot("panel-" + title.replace(" ", "-"))
        nodes = [n for n in descendants(window) if showing(n)]
        for role, name in expected:
            check(any(matches(n, role, name) for n in nodes), "the %s window shows a %s named %r; it reads %r"
                  % (title, role, name, sorted("%s:%s" % (n.getRoleName(), n.name) for n in nodes
                                               if n.getRole() == role)))
        for node in nodes:
            if node.getRole() in CONTROL_ROLES and node.getState().contains(pyatspi.STATE_FOCUSABLE):
                label = (node.name or "").strip()
                check(label and not MEANINGLESS.match(label), "a focusable %s in %s is silent: %r (parent %s %r)"
                      % (node.getRoleName(), title, node.name, node.parent.getRoleName(), node.parent.name))
        if title != "Inspector":
            press("Escape")
            pump(1.0)


# (how the window is opened, its title (none: the document's), Tab presses): every stop and round again,
# save in the document, whose note keeps a Tab as typing.
TAB_WALKS = [
    (None, None, 2),
    ("ctrl+4", "Inspector", 30),
    ("ctrl+comma", "Preferences", 10),
]


def no_silent_tab_stop(app, tree):
    """Wherever Tab stops, a reader hears a name: no stop on a bare frame or scroll area."""
    for keys, title, presses in TAB_WALKS:
        activate("reader")
        pump(1.0)
        if keys:
            press(keys)
        window = wait_for(lambda: window_named(app, title), 15) if title else frame_of(tree)
        if not check(window is not None, "the %s window shows" % title):
            continue
        # The keys go to that window, as after a click on it.
        check(activate("^%s$" % re.escape(window.name)), "the %s window takes the keys" % window.name)
        pump(1.5)
        if not title:
            # From a selected row: the column titles, then the note (a Tab in the note is typed).
            click(tree.getChildAtIndex(0))
            pump(1.0)
            press("Escape")
            pump(1.0)
        title = window.name
        silent = set()
        for _ in range(presses):
            press("Tab")
            pump(0.5)
            now = focused(window)
            # The deepest focused node is the one a reader announces.
            if now and not (now[-1].name or "").strip():
                silent.add("%s in %s %r" % (now[-1].getRoleName(), now[-1].parent.getRoleName(), now[-1].parent.name))
        check(not silent, "Tab stops silently in %s: %r" % (title, sorted(silent)))


def color_well_takes_tab_and_space(app, tree):
    inspector = wait_for(lambda: window_named(app, "Inspector"), 10)
    if not check(inspector is not None, "the inspectors show"):
        return
    box = pyatspi.findDescendant(inspector, lambda n: n is not None and n.getRole() == pyatspi.ROLE_CHECK_BOX
                                 and n.name == "Gutter color" and showing(n))
    if not check(box is not None, "the Row inspector shows its Gutter color checkbox"):
        return
    click(box)
    pump(1.0)
    check(box.getState().contains(pyatspi.STATE_FOCUSED), "the click put the focus on the checkbox")
    press("Tab")
    pump(1.0)
    now = focused(inspector)
    check([(n.getRoleName(), n.name) for n in now] == [("push button", "Gutter color")],
          "Tab from the checkbox lands on the colour well, read as the Gutter color button: %r"
          % [(n.getRoleName(), n.name) for n in now])
    if not now or now[0].getRole() != BUTTON:
        return
    well = now[0]
    check(not well.getState().contains(pyatspi.STATE_CHECKED), "the well starts unpressed")
    press("space")
    colors = wait_for(lambda: windows("^Colors$"), 10)
    pump(1.0)
    shot("color-well-space")
    check(colors, "Space on the well opens the Colors panel (windows %r)" % windows("."))
    check(well.getState().contains(pyatspi.STATE_CHECKED), "the well reads as pressed while the panel serves it")


def date_cell_while_typed(app, tree):
    """A click in a date cell edits it: the reader finds an editable text that follows the typing."""
    document = frame_of(tree)
    activate("reader")
    pump(1.0)
    row = tree.getChildAtIndex(0)
    due = next((row.getChildAtIndex(i) for i in range(row.childCount)
                if row.getChildAtIndex(i).description == "Due"), None)
    if not check(due is not None, "the first row has a Due cell"):
        return
    click(due)
    pump(1.5)
    now = focused(document)
    read = [(n.getRoleName(), n.name, n.description, n.getState().contains(pyatspi.STATE_EDITABLE)) for n in now]
    check(read == [("text", "Due", "", True)], "the edited date reads as an editable text named Due: %r" % read)
    press("End")
    press("BackSpace")
    press("BackSpace")
    type_text("27")
    pump(1.5)
    shot("date-cell-typed")
    typed = [n.queryText().getText(0, -1) for n in focused(document) if n.getRole() in (TEXT, LABEL)]
    check(typed == ["12/24/27"], "the reader hears the typed date: %r" % typed)
    press("Escape")
    pump(1.0)


def frame_of(node):
    while node.getRole() != pyatspi.ROLE_FRAME:
        node = node.parent
    return node


def on_first_row(app, tree, path, picture):
    """The document's window after a click on the first row and path chosen from the menu bar, else None."""
    activate("reader")
    pump(1.0)
    click(tree.getChildAtIndex(0))
    pump(1.0)
    if not choose(app, path):
        return None
    pump(2.0)
    shot(picture)
    return frame_of(tree)


def column_title_editor(app, tree):
    document = on_first_row(app, tree, "Outline>Add Column", "column-title-editor")
    if document is None:
        return
    now = focused(document)
    editor = now[0] if len(now) == 1 else None
    heard_editor = editor is not None and editor.getRole() == TEXT
    if check(heard_editor, "Add Column puts the focus in an editable text: %r"
             % [(n.getRoleName(), n.name) for n in now]):
        text = editor.queryText()
        check(editor.name == "Column title", "the editor is named %r" % editor.name)
        check(editor.parent is not None and editor.parent.name == "Column titles",
              "the editor is found inside the column titles: %r" % (editor.parent.name if editor.parent else None))
        check(text.getText(0, -1) == "Untitled #1" and text.getNSelections() == 1
              and tuple(text.getSelection(0)) == (0, len("Untitled #1")),
              "the new title shows selected: %r, %r"
              % (text.getText(0, -1), [tuple(text.getSelection(i)) for i in range(text.getNSelections())]))
    # Typed as a person does, heard or not, so that the title keys start from the same place.
    type_text("Budget")
    pump(1.0)
    if heard_editor:
        check(text.getText(0, -1) == "Budget" and text.caretOffset == 6,
              "typing replaces it: %r, caret %d" % (text.getText(0, -1), text.caretOffset))
    press("Return")
    pump(1.5)
    titles = [n.name for n in descendants(tree.parent) if n.getRole() in (pyatspi.ROLE_COLUMN_HEADER,
                                                                           pyatspi.ROLE_TABLE_COLUMN_HEADER)]
    check("Budget" in titles, "Return keeps the typed title: %r" % titles)


def title_keys_move_the_focus(app, tree):
    """Tab to the titles with the last column selected; the arrow keys' title has the focus and is heard."""
    heard = []
    pyatspi.Registry.registerEventListener(heard_focus(heard), "object:state-changed:focused")
    document = frame_of(tree)
    activate("reader")
    pump(1.0)
    press("Tab")
    pump(1.0)
    del heard[:]
    press("Left")
    pump(1.5)
    now = [(n.getRoleName(), n.name) for n in focused(document) if n.getRole() != pyatspi.ROLE_LIST]
    check(now == [("table column header", "Cost")], "Left in the titles focuses Cost: %r" % now)
    check(("table column header", "Cost") in heard, "a reader is told of Cost: %r" % heard)
    press("Left")
    pump(1.5)
    now = [(n.getRoleName(), n.name) for n in focused(document) if n.getRole() != pyatspi.ROLE_LIST]
    check(now == [("table column header", "Status")], "a second Left focuses Status: %r" % now)


def hoisted_section_title(app, tree):
    """Hoisting shows the row's title above the outline, in a field a reader hears by its purpose."""
    name = tree.getChildAtIndex(0).name
    document = on_first_row(app, tree, "Outline>Hoist", "hoisted")
    if document is None:
        return
    fields = [n for n in descendants(document) if n.getRole() == TEXT and showing(n)
              and n.getState().contains(pyatspi.STATE_EDITABLE) and n.queryText().getText(0, -1) == name]
    check([f.name for f in fields] == ["Section title"], "the hoisted row's title reads as the section title: %r"
          % [(f.name, f.queryText().getText(0, -1)) for f in fields])


def run(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.5)
    panels_name_their_controls(app, tree)
    no_silent_tab_stop(app, tree)
    color_well_takes_tab_and_space(app, tree)
    date_cell_while_typed(app, tree)
    column_title_editor(app, tree)
    title_keys_move_the_focus(app, tree)
    hoisted_section_title(app, tree)


SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())

if __name__ == "__main__":
    sys.exit(run_on_outline(run, window_manager=True))
