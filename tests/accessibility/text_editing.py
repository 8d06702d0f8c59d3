#!/usr/bin/env python3
"""Typing in a row's text cell with a screen reader: what it hears of the text, the caret and the selection.

Usage: text_editing.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3, the first row
selected) under a window manager. Return makes a new row and edits its text;
each typed character is heard inserted where the caret was, then the caret
after it (as a reader reads the character it passed), Backspace heard
deleting, the caret heard at each move; Shift+Left is heard selecting (the
selection reads what is drawn selected, the caret its left end), Left heard unselecting; the words and
the line read as typed.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, press, pump, run_on_outline, type_text, wait_for

SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())


def edit_text(app, tree):
    if not check(activate("reader"), "the document window shows"):
        return
    pump(1.0)
    heard = []
    pyatspi.Registry.registerEventListener(
        lambda e: heard.append((e.type, e.source, e.detail1, e.detail2, e.any_data)),
        "object:text-caret-moved", "object:text-changed", "object:text-selection-changed",
        "object:state-changed:focused")
    press("Return")
    pump(1.5)
    editor = wait_for(lambda: next((source for kind, source, on, _, _ in heard
                                    if kind.startswith("object:state-changed:focused") and on == 1
                                    and source.getRole() == pyatspi.ROLE_TEXT), None), 10)
    if not check(editor is not None, "Return edits a new row's text, heard focused: %r"
                 % [(k, s.name) for k, s, _, _, _ in heard]):
        return
    text = editor.queryText()

    def events(kind):
        return [(on, length, data) for k, source, on, length, data in heard if k == kind and source == editor]

    del heard[:]
    type_text("ab cd")
    pump(1.5)
    inserts = events("object:text-changed:insert")
    check("".join(data for _, _, data in inserts) == "ab cd" and [on for on, _, _ in inserts] == [0, 1, 2, 3, 4],
          "each typed character is heard inserted where typed: %r" % inserts)
    carets = events("object:text-caret-moved")
    check(carets and carets[-1][0] == 5 and text.caretOffset == 5, "the caret is heard after the last: %r" % carets)
    # A reader says the character at the caret's news: the letter must be in the text by then.
    order = [(k.split(":")[-1], on) for k, source, on, _, _ in heard
             if source == editor and k in ("object:text-changed:insert", "object:text-caret-moved")]
    check(order == [step for n in range(5) for step in (("insert", n), ("text-caret-moved", n + 1))],
          "each letter is heard inserted before the caret is heard past it: %r" % order)

    del heard[:]
    press("BackSpace")
    pump(1.0)
    check(events("object:text-changed:delete") == [(4, 1, "d")],
          "Backspace is heard deleting the d: %r" % events("object:text-changed:delete"))
    check(text.getText(0, -1) == "ab c", "the text reads as typed: %r" % text.getText(0, -1))

    # Shift+Left selects what the caret passes over, and the reader hears it each time.
    for expected in ((3, 4), (2, 4)):
        del heard[:]
        press("shift+Left")
        pump(1.0)
        check(events("object:text-selection-changed"), "Shift+Left is heard changing the selection: %r"
              % [(k, on) for k, _, on, _, _ in heard])
        check(text.getNSelections() == 1 and tuple(text.getSelection(0)) == expected,
              "the selection reads %r: %r" % (expected, [tuple(text.getSelection(i))
                                                          for i in range(text.getNSelections())]))
        # The caret is the selection's moving end, where the next Shift+Left acts, not its fixed end.
        check(text.caretOffset == expected[0], "the caret reads %d, the selection's left end: %d"
              % (expected[0], text.caretOffset))
        carets = events("object:text-caret-moved")
        check(carets and carets[-1][0] == expected[0], "the caret is heard moving to %d: %r" % (expected[0], carets))
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "text-editing-selected.png")],
                   capture_output=True)
    del heard[:]
    press("Left")
    pump(1.0)
    check(events("object:text-selection-changed") and text.getNSelections() == 0,
          "Left is heard ending the selection: %r" % [(k, on) for k, _, on, _, _ in heard])

    # Word and line reading, as a reader's Ctrl+arrows and Up/Down ask for it.
    del heard[:]
    press("ctrl+Left")
    pump(1.0)
    check(text.caretOffset == 0 and events("object:text-caret-moved"), "Ctrl+Left is heard at the word's start: %r %r"
          % (text.caretOffset, events("object:text-caret-moved")))
    word = text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_WORD_START)
    check(word[0].strip() == "ab", "the word there reads ab: %r" % (word,))
    line = text.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_LINE_START)
    check(line[0].rstrip("\n") == "ab c", "the line reads the whole text: %r" % (line,))
    press("Escape")
    pump(1.0)


if __name__ == "__main__":
    sys.exit(run_on_outline(edit_text, window_manager=True))
