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
    no empty row added by the second Return.
"""
import json
import os
import re
import signal
import sys
import time

import corvel_process
from session_end import large_outline
from corvel_process import document_named, press_in, wait_for_window
from corvel_ui import check, press, run_parts, wait_for, window_titles, windows

PROGRAM = os.path.abspath(sys.argv[1])
ROWS = 100000
QUESTION = '^Backup of "Large.cv3"$'


def trace_at(session, pattern):
    found = re.search(pattern, session.output())
    return found.start() if found else None


def topics(session):
    status, output = session.script("get", "%s/rows/topic" % document_named(session, "Large.cv3"))
    return json.loads(output) if status == 0 and output != "null" else None


def backup_taken_while_its_rows_are_read():
    session = corvel_process.Session(PROGRAM, {"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                                               "CVAutosaveSeconds": "3600"})
    session.env["CORVEL_TRACE_FIRST_ROWS"] = "1"
    session.env["ASAN_OPTIONS"] = "detect_leaks=0"
    try:
        large = os.path.join(session.root, "Large.cv3")
        large_outline(large, ROWS)
        process = session.start(large)
        if not check(wait_for_window("Large", process, 180) is not None,
                     "the large outline's window opens:\n" + session.output()):
            return
        made = session.script("make", "", '{"new": "row", "at": {"location": "end", "of": "%s/children"}, '
                              '"withProperties": {"topic": "kept at the ending"}}' % document_named(session, "Large.cv3"))
        if not check(made[0] == 0, "a row is added: %s" % made[1]):
            return
        edited = topics(session)
        process.send_signal(signal.SIGTERM)
        process.wait(180)

        process = session.start()
        question = wait_for_window(QUESTION, process, 180)
        if not check(question is not None, "the backup is offered; windows: %s\n%s" % (window_titles(), session.output())):
            return
        # A person reads the question before answering it.
        time.sleep(3)
        press_in(question, "Return")
        # Still seeing it a while later, the person takes the first Return as lost.
        time.sleep(4)
        if question in windows(QUESTION):
            press("Return")
        got = wait_for(lambda: (lambda t: t if t and len(t) > ROWS else None)(topics(session)), 180)
        if not check(got is not None, "the backup's outline is read: %s" % session.output()[-2000:]):
            return
        painted = trace_at(session, r"corvel: first rows painted \([0-9]+ rows from line [0-9]+, [^)]*Large")
        read = trace_at(session, r"corvel: all rows read \([^)]*Large")
        check(painted is not None and read is not None and painted < read,
              "the backup's window paints its first rows before all its rows are read (painted at %s, read at %s):\n%s"
              % (painted, read, session.output()[-3000:]))
        check(question not in windows(QUESTION), "the question is gone once the backup's window shows")
        # Given time for any key still on its way to land.
        time.sleep(2)
        got = topics(session)
        check(got == edited and got[-1] == "kept at the ending",
              "the outline holds the backup's rows and nothing more: %s rows, the last %r; %d rows, the last %r before"
              % (len(got) if got else None, got[-3:] if got else None, len(edited), edited[-3:]))
        check(process.poll() is None, "Corvel is still running:\n" + session.output()[-2000:])
    finally:
        session.close()


def main():
    return run_parts({"backup": backup_taken_while_its_rows_are_read}, ("xdotool", "openbox", "xprop"))


if __name__ == "__main__":
    sys.exit(main())
