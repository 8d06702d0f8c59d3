#!/usr/bin/env python3
"""A large outline's backup taken at the next start shows its window with its
first rows before the rest are read, as the file itself would, and the
question goes with it: a person who sees it still up presses again.

Usage: large_backup_at_launch.py PROGRAM FIXTURE
Runs PROGRAM (the corvel executable) as separate processes on the display and
session bus this script runs in (xvfb-run and dbus-run-session), under a
window manager of its own, with real X keys and a real signal:
  - Large.cv3 (100,000 rows) gets a row and ends by SIGTERM; the next start
    reopens it and offers its backup; Return takes it. The backup's window
    paints its first rows before all its rows are read (the application's own
    trace), and the question is gone by then;
  - a person who, a while after that Return, still sees the question presses
    Return again: the outline then holds the backup's rows and nothing more,
    no empty row added by the second Return;
  - the same for the backup of an untitled outline of 100,000 rows and for
    that of Large.cv3 after another program moved the file away;
  - once all the rows are read, the window's title still carries the mark
    of unsaved changes it had ("\u25c6 NAME*").
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

import corvel_process
from session_end import large_outline
from corvel_process import document_named, press_in, wait_for_window
from corvel_ui import check, press, run_parts, wait_for, window_titles, windows

PROGRAM = os.path.abspath(sys.argv[1])
ROWS = 100000
QUESTION = '^Backup of "Large.cv3"$'
UNTITLED_QUESTION = "^Backup of an Untitled Document$"


def trace_at(session, pattern):
    found = re.search(pattern, session.output())
    return found.start() if found else None


def topics(session, name="Large.cv3"):
    status, output = session.script("get", "%s/rows/topic" % document_named(session, name))
    return json.loads(output) if status == 0 and output != "null" else None


def new_session():
    session = corvel_process.Session(PROGRAM, {"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                                               "CVAutosaveSeconds": "3600"})
    session.env["CORVEL_TRACE_FIRST_ROWS"] = "1"
    session.env["ASAN_OPTIONS"] = "detect_leaks=0"
    return session


def large_outline_with_a_row(session):
    """Large.cv3 opened, a row added: (process, its rows), or None."""
    large = os.path.join(session.root, "Large.cv3")
    large_outline(large, ROWS)
    process = session.start(large)
    if not check(wait_for_window("Large", process, 180) is not None,
                 "the large outline's window opens:\n" + session.output()):
        return None
    made = session.script("make", "", '{"new": "row", "at": {"location": "end", "of": "%s/children"}, '
                          '"withProperties": {"topic": "kept at the ending"}}' % document_named(session, "Large.cv3"))
    if not check(made[0] == 0, "a row is added: %s" % made[1]):
        return None
    return process, topics(session)


def taken_with_a_second_return(session, question_title, name, edited):
    """The next start's backup question answered with Return, and again by a person who a while later still
    sees it; the window that opens has the backup's first rows early, then all of them and nothing more."""
    process = session.start()
    question = wait_for_window(question_title, process, 180)
    if not check(question is not None, "%s: the backup is offered; windows: %s\n%s"
                 % (name, window_titles(), session.output())):
        return
    # A person reads the question before answering it.
    time.sleep(3)
    press_in(question, "Return")
    # Still seeing it a while later, the person takes the first Return as lost.
    time.sleep(4)
    if question in windows(question_title):
        press("Return")
    got = wait_for(lambda: (lambda t: t if t and len(t) > ROWS else None)(topics(session, name)), 180)
    if not check(got is not None, "%s: the backup's outline is read: %s" % (name, session.output()[-2000:])):
        return
    label = re.escape(name)
    painted = trace_at(session, r"corvel: first rows painted \([0-9]+ rows from line [0-9]+, [^)]*%s" % label)
    read = trace_at(session, r"corvel: all rows read \([^)]*%s" % label)
    check(painted is not None and read is not None and painted < read,
          "%s: the backup's window paints its first rows before all its rows are read (painted at %s, read at %s):\n%s"
          % (name, painted, read, session.output()[-3000:]))
    check(question not in windows(question_title), "%s: the question is gone once the backup's window shows" % name)
    # Given time for any key still on its way to land.
    time.sleep(2)
    got = topics(session, name)
    check(got == edited and got[-1] == "kept at the ending",
          "%s: the outline holds the backup's rows and nothing more: %s rows, the last %r; %d rows, the last %r before"
          % (name, len(got) if got else None, got[-3:] if got else None, len(edited), edited[-3:]))
    # Unsaved edits, the window's state among them: the rest of the rows leave the mark as it was.
    title = "^\u25c6 %s\\*$" % label
    check(wait_for(lambda: windows(title), 10), "%s: the title still says what is unsaved once all rows are read; "
          "windows:\n%s" % (name, window_titles()))
    check(process.poll() is None, "%s: Corvel is still running:\n%s" % (name, session.output()[-2000:]))


def backup_taken_while_its_rows_are_read():
    session = new_session()
    try:
        opened = large_outline_with_a_row(session)
        if not opened:
            return
        process, edited = opened
        process.send_signal(signal.SIGTERM)
        process.wait(180)
        taken_with_a_second_return(session, QUESTION, "Large.cv3", edited)
    finally:
        session.close()


def backup_of_a_moved_file():
    session = new_session()
    try:
        opened = large_outline_with_a_row(session)
        if not opened:
            return
        process, edited = opened
        os.rename(os.path.join(session.root, "Large.cv3"), os.path.join(session.root, "Moved.cv3"))
        process.send_signal(signal.SIGTERM)
        process.wait(180)
        taken_with_a_second_return(session, QUESTION, "Large.cv3", edited)
    finally:
        session.close()


def backups_by_key(session):
    """The backups in the store, by the path each is kept under."""
    found = {}
    for root, _, files in os.walk(session.root):
        for index in (f for f in files if f.endswith(".path")):
            with open(os.path.join(root, index), encoding="utf-8", errors="replace") as f:
                found[f.read().strip()] = os.path.join(root, index[:-len(".path")])
    return found


def backup_of_an_untitled_outline():
    session = corvel_process.Session(PROGRAM, {"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "false",
                                               "CVAutosaveSeconds": "3600"})
    session.env["CORVEL_TRACE_FIRST_ROWS"] = "1"
    session.env["ASAN_OPTIONS"] = "detect_leaks=0"
    try:
        opened = large_outline_with_a_row(session)
        if not opened:
            return
        process, edited = opened
        # File > New, as a launcher's "New Outline" action sends it, and a row made there.
        new = subprocess.run(["gdbus", "call", "--session", "--dest", "com.varngroup.Corvel", "--object-path",
                              "/com/varngroup/Corvel", "--method", "org.freedesktop.Application.ActivateAction",
                              "newDocument:", "[]", "{}"], env=session.env, capture_output=True, text=True, timeout=60)
        if not check(new.returncode == 0, "a new untitled outline: " + new.stderr):
            return
        if not check(wait_for_window("^((\u25c6|\u25c7) )?Untitled", process, 60) is not None,
                     "the untitled window opens; windows: %s" % window_titles()):
            return
        made = session.script("make", "", '{"new": "row", "at": {"location": "end", "of": "%s/children"}, '
                              '"withProperties": {"topic": "untitled"}}' % document_named(session, "Untitled"))
        if not check(made[0] == 0, "a row is made in the untitled outline: %s" % made[1]):
            return
        process.send_signal(signal.SIGTERM)
        process.wait(180)
        # The untitled outline's backup made as large as the other's (100,000 rows pasted, say).
        kept = backups_by_key(session)
        untitled = [path for key, path in kept.items() if "/untitled/" in key]
        large = kept.get(os.path.join(session.root, "Large.cv3"))
        if not check(len(untitled) == 1 and large, "both backups are kept: %s" % kept):
            return
        shutil.copyfile(large, untitled[0])
        taken_with_a_second_return(session, UNTITLED_QUESTION, "Untitled", edited)
    finally:
        session.close()


def main():
    return run_parts({"backup": backup_taken_while_its_rows_are_read, "moved": backup_of_a_moved_file,
                      "untitled": backup_of_an_untitled_outline}, ("xdotool", "openbox", "xprop", "gdbus"))


if __name__ == "__main__":
    sys.exit(main())
