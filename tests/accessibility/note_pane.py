#!/usr/bin/env python3
"""The note pane as a screen reader meets it, through AT-SPI and real keys.

Usage: note_pane.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3: notes in the
pane, the first row selected, its note written) under a window manager,
presses Ctrl+' and checks that the focus lands on the note as an editable
text named for its row, with its text, caret and selection (a selection
grown leftwards by Shift+Left reads its caret at the left end); that an edit made
through the reader lands in the row's note and that one Ctrl+Z takes it back;
then, notes shown inline (the reader's press on View > Notes Inline), that Ctrl+' puts the
focus on the note under its row, named for the row as the pane is.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import sys

import pyatspi

from corvel_ui import activate, check, corvel_script, press, pump, run_on_outline

NOTE = "Figures from the ledger"
ROW = "Write the yearly report"


def focused_in(app):
    return pyatspi.findDescendant(app, lambda n: n is not None and n.getState().contains(pyatspi.STATE_FOCUSED))


def script_note(program):
    status, out = corvel_script(program, dict(os.environ, ASAN_OPTIONS="detect_leaks=0"), "get",
                                'orderedDocuments[1]/descendents[whose topic contains "yearly"]/note')
    return out if status == 0 else "failed: %s" % out


def read_note(app, tree):
    program = sys.argv[1]
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.0)
    focus_events = []
    pyatspi.Registry.registerEventListener(
        lambda event: event.detail1 and focus_events.append(event.source), "object:state-changed:focused")
    press("ctrl+apostrophe")
    pump(2.0)
    note = focused_in(app)
    check(note is not None and note.getRole() == pyatspi.ROLE_TEXT,
          "Ctrl+' puts the focus on an editable text: %s" % (note and note.getRoleName()))
    if note is None or note.getRole() != pyatspi.ROLE_TEXT:
        return
    check(any(source.name == note.name for source in focus_events), "a focus event names the note: %r" %
          [s.name for s in focus_events])
    check(note.name == "Note of " + ROW, "named for its row: %r" % note.name)
    state = note.getState()
    check(state.contains(pyatspi.STATE_EDITABLE) and state.contains(pyatspi.STATE_MULTI_LINE),
          "an editable, multi-line text")
    text = note.queryText()
    check(text.getText(0, -1) == NOTE, "the note's text: %r" % text.getText(0, -1))
    check(text.caretOffset == len(NOTE), "the caret at the note's end: %d" % text.caretOffset)
    # Selecting leftwards by keys: the caret reads where it moves, not the selection's fixed end.
    carets = []
    pyatspi.Registry.registerEventListener(
        lambda event: event.source == note and carets.append(event.detail1), "object:text-caret-moved")
    press("shift+Left")
    press("shift+Left")
    pump(1.0)
    check(text.getNSelections() == 1 and tuple(text.getSelection(0)) == (len(NOTE) - 2, len(NOTE)),
          "Shift+Left twice selects the last two characters: %r"
          % (text.getNSelections() and tuple(text.getSelection(0)),))
    check(text.caretOffset == len(NOTE) - 2 and carets and carets[-1] == len(NOTE) - 2,
          "the caret reads and is heard at the selection's left end: %d, heard %r" % (text.caretOffset, carets))
    # A selection made by the reader is the pane's own.
    text.setSelection(0, 0, 7)
    pump(0.5)
    check(text.getNSelections() == 1 and tuple(text.getSelection(0)) == (0, 7),
          "the reader's selection: %r" % (text.getNSelections() and tuple(text.getSelection(0)),))
    # A character lies inside the pane.
    box = note.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y, w, h = text.getCharacterExtents(3, pyatspi.DESKTOP_COORDS)
    check(w > 0 and h > 0 and box.x <= x and x + w <= box.x + box.width and box.y <= y and y + h <= box.y + box.height,
          "character extents inside the pane: %r in %r" % ((x, y, w, h), (box.x, box.y, box.width, box.height)))
    # An edit through the reader lands in the row's note, as one undo step.
    editable = note.queryEditableText()
    editable.insertText(len(NOTE), " and receipts", len(" and receipts"))
    pump(1.0)
    edited = NOTE + " and receipts"
    check(text.getText(0, -1) == edited, "the reader's edit shows: %r" % text.getText(0, -1))
    check(edited in script_note(program), "the edit is the row's note: %r" % script_note(program))
    press("ctrl+z")
    pump(2.0)
    check(text.getText(0, -1) == NOTE, "one Ctrl+Z takes the reader's edit back: %r" % text.getText(0, -1))
    check(edited not in script_note(program), "and the note is as it was: %r" % script_note(program))

    # Notes shown inline: the note edited under its row is named for the row as the pane was, not by its
    # text (it read nameless as its editing began).
    bar = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR)
    view = pyatspi.findDescendant(bar, lambda n: n is not None and n.name == "View", True) if bar else None
    menu = view.getChildAtIndex(0) if view else None
    item = next((menu.getChildAtIndex(i) for i in range(menu.childCount)
                 if menu.getChildAtIndex(i).name == "Notes Inline"), None) if menu else None
    if not check(item is not None, "the View menu has Notes Inline"):
        return
    item.queryAction().doAction(0)
    pump(2.0)
    if not check(not note.getState().contains(pyatspi.STATE_SHOWING), "View > Notes Inline hides the pane"):
        return
    focus_events.clear()
    press("ctrl+apostrophe")
    pump(2.0)
    inline = focused_in(app)
    check(inline is not None and inline.getRole() == pyatspi.ROLE_TEXT and inline.parent.name == ROW,
          "Ctrl+' puts the focus on the note under its row: %s in %s" % (
              inline and inline.getRoleName(), inline and inline.parent and inline.parent.name))
    if inline is None:
        return
    check(inline.name == "Note of " + ROW, "the inline note named for its row: %r" % inline.name)
    check(inline.queryText().getText(0, -1) == NOTE, "its text: %r" % inline.queryText().getText(0, -1))
    check(any(source.name == "Note of " + ROW for source in focus_events),
          "the focus event names it so: %r" % [s.name for s in focus_events])


if __name__ == "__main__":
    sys.exit(run_on_outline(read_note, window_manager=True))
