#!/usr/bin/env python3
"""Keys typed on past a question or a panel go where the caret was.

Usage: keys_past_questions.py PROGRAM
Runs PROGRAM (the corvel executable) on the display and session bus this
script runs in, under a window manager of its own, and types with real X key
events into whatever has the focus, as a person does:
  - the Find panel opened over a row being edited, closed with Escape (or
    Ctrl+W) and typed on at once, at a hand's pace and faster: the panel goes,
    the outline stays open, and every key after it lands in that row;
  - Ctrl+W on an edited outline, typed on at once: letters that are the
    buttons' own ("s", "d", "c"), a space and Return, typed before the
    question could be seen, answer nothing and land, in order, in the row
    being edited (a Return makes the next row); once the question has been
    seen, Escape cancels it and the keys go on into that row, and Alt+D
    answers "Don't Save";
  - Ctrl+Q with two edited outlines, typed on at once: Corvel asks still,
    every outline open, the keys in the row being edited;
  - Ctrl+N typed in the Find panel's field and the new outline's first row
    typed at once: every key lands there, none in the panel's field;
  - Outline > Add Row chosen by keys (Alt+U, Return) while a row is edited:
    the row is added and the keys typed next fill it;
  - Ctrl+Z while typing a row, typed on at once: the burst is taken back and
    the row stays in edit, taking the next keys (never row commands such as
    "r" or "d"); Ctrl+Shift+Z brings it back with the row still in edit; the
    same in a row's note.
  - keys typed across two rows straight after a script command (one of
    the scripting command line's, as a launcher runs it): Ctrl+Z takes back
    the second row's text alone, never the first row's with it (six rounds).
Rows are read through the scripting command line. Nothing here gives the
focus to a window.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from corvel_ui import (missing_tool, check, corvel_script, finish, output_of, press, private_user, start_window_manager, stop, type_text,
                       wait_for, window_titles, windows, write_settings)

PROGRAM = os.path.abspath(sys.argv[1])
# xdotool's delay between keys: a quick hand, a steady one, a slow one; 0 is faster than any hand.
PACES = ["0", "20", "80", "150"]


class Corvel:
    """Corvel with a fresh profile over an untitled outline, whose first row is being edited."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="corvel-past-")
        self.env = private_user(self.root)
        write_settings(self.env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "999.0",
                                                     "CVNewOutlineOnLaunch": "true",
                                                     "CVReOpenOutlinesOnLaunch": "false",
                                                     "CVAutosaveSeconds": "3600"})
        self.log = open(os.path.join(self.root, "corvel.log"), "w+")
        self.process = subprocess.Popen([PROGRAM], env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                        cwd=self.root)
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens; windows: %s\n%s" % (window_titles(), output_of(self.log)))
        time.sleep(1.0)

    def documents(self):
        status, output = corvel_script(PROGRAM, self.env, "get", "documents/name")
        return json.loads(output) if status == 0 else []

    def rows(self, name):
        """The topics of the top rows of the open document of that name, else what is open."""
        names = self.documents()
        if name not in names:
            return "no document %r among %s" % (name, names)
        status, output = corvel_script(PROGRAM, self.env, "get", "documents[%d]/rows/topic" % (names.index(name) + 1))
        return json.loads(output) if status == 0 else "error %d: %s" % (status, output)

    def running(self, what):
        check(self.process.poll() is None, "%s: Corvel is still running:\n%s" % (what, output_of(self.log)))

    def close(self):
        stop(self.process, 30)
        shutil.rmtree(self.root, ignore_errors=True)


def find_panel_closed_and_typed_on():
    corvel = Corvel()
    try:
        type_text("alpha")
        press("Return")
        type_text("beta")
        typed = "beta"
        for close, pace in [("Escape", pace) for pace in PACES] + [("ctrl+w", "20")]:
            press("ctrl+f")
            check(wait_for(lambda: windows("^Find$")) is not None,
                  "Ctrl+F brings the Find panel; windows: %s" % window_titles())
            # The panel read, a word looked for, and the panel left.
            time.sleep(1.0)
            type_text("alp")
            time.sleep(0.5)
            word = " %s%s" % (close.replace("+", ""), pace)
            subprocess.run(["xdotool", "key", close, "type", "--delay", pace, word], check=False)
            typed += word
            time.sleep(1.5)
            what = "%s, then keys %s ms apart" % (close, pace)
            check(not windows("^Find$"), "%s: the Find panel closes; windows: %s" % (what, window_titles()))
            check(windows(r"^(◆ )?Untitled\*?$") and not windows("^Corvel 3$"),
                  "%s: the outline stays open and nothing asks; windows: %s" % (what, window_titles()))
            rows = corvel.rows("Untitled")
            check(rows == ["alpha", typed], "%s: the keys after it land in the row being edited: %s" % (what, rows))
        corvel.running("Find panel")
    finally:
        corvel.close()


def new_outline_from_the_find_panel():
    """Ctrl+N typed in the Find panel's field, and the first row's text at once."""
    corvel = Corvel()
    try:
        type_text("first")
        number = 1
        for pace in PACES:
            press("ctrl+f")
            check(wait_for(lambda: windows("^Find$")) is not None,
                  "Ctrl+F brings the Find panel; windows: %s" % window_titles())
            time.sleep(1.0)
            type_text("fir")
            time.sleep(0.5)
            subprocess.run(["xdotool", "key", "ctrl+n", "type", "--delay", pace, "from find %s" % pace], check=False)
            number += 1
            name = "Untitled %d" % number
            check(wait_for(lambda: windows(r"^(◆ )?%s\*?$" % name)) is not None,
                  "Ctrl+N in the Find panel opens %s; windows: %s" % (name, window_titles()))
            time.sleep(1.5)
            rows = corvel.rows(name)
            check(rows == ["from find %s" % pace],
                  "keys %s ms apart after Ctrl+N in the Find panel fill the new outline's first row: %s" % (pace, rows))
        check(corvel.rows("Untitled") == ["first"], "the first outline keeps its row: %s" % (corvel.rows("Untitled"),))
        corvel.running("Ctrl+N in the Find panel")
    finally:
        corvel.close()


def menu_command_by_keys_while_editing():
    """Outline > Add Row chosen by keys (Alt+U, Return) while a row is edited, and typed on."""
    corvel = Corvel()
    try:
        type_text("first")
        typed = ["first"]
        for pace in PACES:
            # The menu looked at, then its first item chosen and the new row typed.
            press("alt+u")
            time.sleep(0.8)
            subprocess.run(["xdotool", "key", "Return", "type", "--delay", pace, "added %s" % pace], check=False)
            typed.append("added %s" % pace)
            time.sleep(1.5)
            rows = corvel.rows("Untitled")
            check(rows == typed, "Add Row chosen by keys while a row is edited adds a row that takes the keys "
                  "typed %s ms apart: %s" % (pace, rows))
        corvel.running("Add Row by keys")
    finally:
        corvel.close()


def undo_while_typing():
    corvel = Corvel()
    try:
        typed = []
        for pace in PACES:
            subprocess.run(["xdotool", "type", "--delay", pace, "drafted"], check=False)
            time.sleep(0.5)
            # Taken back and typed over; then taken back, brought back and
            # gone on from its end (redo selects what it puts back).
            subprocess.run(["xdotool", "key", "ctrl+z", "type", "--delay", pace, "rewritten %s" % pace], check=False)
            time.sleep(0.5)
            subprocess.run(["xdotool", "key", "ctrl+z", "ctrl+shift+z", "End", "type", "--delay", pace, " and on"],
                           check=False)
            typed.append("rewritten %s and on" % pace)
            time.sleep(1.5)
            rows = corvel.rows("Untitled")
            check(rows == typed, "keys %s ms apart after Ctrl+Z and Ctrl+Shift+Z while typing stay in the row: %s"
                  % (pace, rows))
            press("Return")
            time.sleep(0.5)
        # The same in a row's note (keypad Enter edits it).
        type_text("noted")
        press("KP_Enter")
        time.sleep(0.5)
        type_text("drafted")
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "ctrl+z", "type", "rewritten"], check=False)
        time.sleep(1.5)
        status, note = corvel_script(PROGRAM, corvel.env, "get", "documents[1]/rows[%d]/note" % (len(typed) + 1))
        check(note == '"rewritten"', "keys after Ctrl+Z while typing a note stay in the note: %s" % note)
        corvel.running("undo while typing")
    finally:
        corvel.close()


def keys_across_rows_after_a_script():
    corvel = Corvel()
    try:
        type_text("one")
        press("Return")
        type_text("two")
        time.sleep(0.5)
        for round in range(6):
            before = corvel.rows("Untitled")
            # The rows read by a script, and at once a letter in the row above and one back in this row.
            corvel_script(PROGRAM, corvel.env, "get", "documents/name")
            subprocess.run(["xdotool", "key", "--delay", "0", "Up", "x", "Down", "y"], check=False)
            time.sleep(0.8)
            typed = corvel.rows("Untitled")
            press("ctrl+z")
            time.sleep(0.8)
            rows = corvel.rows("Untitled")
            what = "round %d: typed %s after a script command" % (round, typed)
            check(isinstance(before, list) and isinstance(rows, list) and len(rows) == 2
                  and rows[0].count("x") == before[0].count("x") + 1 and rows[1] == "two",
                  "%s: Ctrl+Z takes back the second row's letter alone: %s, was %s" % (what, rows, before))
        corvel.running("keys after a script command")
    finally:
        corvel.close()


def quit_question_typed_past():
    """Ctrl+Q with two edited outlines, typed on at once: "d" is "Discard Changes"'s letter."""
    corvel = Corvel()
    try:
        type_text("first")
        press("ctrl+n")
        check(wait_for(lambda: windows("^Untitled 2$")) is not None, "Ctrl+N opens a second outline")
        time.sleep(1.0)
        type_text("second")
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "ctrl+q", "type", "--delay", "20", " sdc"], check=False)
        time.sleep(1.5)
        check(corvel.process.poll() is None and windows("^Quit$"),
              "keys typed on after Ctrl+Q answer nothing: Corvel asks still; windows: %s" % window_titles())
        check(corvel.rows("Untitled 2") == ["second sdc"] and corvel.rows("Untitled") == ["first"],
              "they land in the row being edited: %s, %s" % (corvel.rows("Untitled 2"), corvel.rows("Untitled")))
        press("Escape")
        time.sleep(1.0)
        check(not windows("^Quit$") and corvel.process.poll() is None,
              "Escape, once the question was seen, cancels the quit; windows: %s" % window_titles())
    finally:
        corvel.close()


def close_question_typed_past():
    corvel = Corvel()
    try:
        type_text("second")
        typed = "second"
        time.sleep(0.5)
        for pace in PACES:
            # Straight on after Ctrl+W, before the question can be read: a
            # space (the focused button's key), Return and each button's letter.
            word = " s%s d c" % pace
            subprocess.run(["xdotool", "key", "ctrl+w", "type", "--delay", pace, word], check=False)
            typed += word
            time.sleep(1.5)
            what = "keys %s ms apart after Ctrl+W" % pace
            check(windows("^Corvel 3$") and not windows("^Save$"),
                  "%s: the question waits, unanswered; windows: %s" % (what, window_titles()))
            rows = corvel.rows("Untitled")
            check(rows == [typed], "%s: they land in the row being edited: %s" % (what, rows))
            # Seen, the question takes the keys: Escape cancels it.
            subprocess.run(["xdotool", "key", "Escape", "type", "--delay", "20", " e"], check=False)
            typed += " e"
            time.sleep(1.0)
            check(not windows("^Corvel 3$"), "%s: Escape, once the question was seen, cancels it; windows: %s"
                  % (what, window_titles()))
            rows = corvel.rows("Untitled")
            check(rows == [typed], "%s: after Escape the keys go on in the row: %s" % (what, rows))
        # Return in the run makes the next row; it is not "Save".
        subprocess.run(["xdotool", "key", "ctrl+w", "type", "--delay", "20", " x"], check=False)
        subprocess.run(["xdotool", "key", "Return", "type", "y"], check=False)
        time.sleep(1.5)
        check(windows("^Corvel 3$") and not windows("^Save$"),
              "Return typed on after Ctrl+W answers nothing; windows: %s" % window_titles())
        rows = corvel.rows("Untitled")
        check(rows == [typed + " x", "y"], "Return typed on after Ctrl+W makes the next row: %s" % (rows,))
        corvel.running("close question")
        # A person who has read it answers it (the last outline gone, Corvel may end).
        press("alt+d")
        check(wait_for(lambda: not windows(r"^(◆ )?Untitled\*?$"), 10) is not None,
              "Alt+D, once the question was seen, closes the outline unsaved; windows: %s" % window_titles())
    finally:
        corvel.close()


def main():
    if missing_tool("xdotool", "openbox"):
        return 1
    manager = start_window_manager()
    try:
        find_panel_closed_and_typed_on()
        new_outline_from_the_find_panel()
        menu_command_by_keys_while_editing()
        undo_while_typing()
        keys_across_rows_after_a_script()
        close_question_typed_past()
        quit_question_typed_past()
    finally:
        manager.terminate()
        manager.wait()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
