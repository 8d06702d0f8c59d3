#!/usr/bin/env python3
"""A second `corvel FILE` whose open asks a question in the running Corvel.

Usage: open_with_a_question.py PROGRAM FIXTURE
Runs PROGRAM on the display and session bus this script runs in, under a
window manager of its own:
  - a copy of FIXTURE is opened, given a row by real keys and left by SIGTERM:
    its edit stays in its backup;
  - Corvel runs again on an untitled outline, and `corvel COPY` is typed as in
    a shell: the running Corvel offers the backup, and the second process ends
    with status 0 while the question is still up (the open is the window's
    business now, the shell is not held);
  - `corvel COPY` typed again while the question is up (nothing seemed to
    happen) ends with status 0 too, and asks nothing more: one question;
  - the question answered by Return, the outline opens with the edit back, in
    one window, and no second question follows whose "Use Last Saved" would
    delete the backup under that window's edits;
  - Corvel killed (SIGKILL) and started on the file again offers the edit.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

from corvel_process import Session, document_named, rows_of, wait_for_window
from corvel_ui import check, finish, missing_tool, press_in, start_window_manager, type_text, wait_for, window_titles, windows

PROGRAM = os.path.abspath(sys.argv[1])
FIXTURE = os.path.abspath(sys.argv[2])
QUESTION = '^Backup of "Plan.cv3"$'


def main():
    if missing_tool("xdotool", "openbox", "xprop"):
        return 1
    manager = start_window_manager()
    session = Session(PROGRAM, {"CVNewOutlineOnLaunch": "true", "CVReOpenOutlinesOnLaunch": "false",
                       "CVAutosaveSeconds": "3600"})
    second = None
    try:
        plan = os.path.join(session.root, "Plan.cv3")
        shutil.copy(FIXTURE, plan)
        process = session.start(plan)
        window = wait_for_window("^Plan.cv3", process)
        if not check(window is not None, "the outline opens; windows: %s\n%s" % (window_titles(), session.output())):
            return finish()
        subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True)
        # A new row after the selected one, typed as a person types it.
        subprocess.run(["xdotool", "key", "Return"], check=False)
        type_text("keyed edit")
        subprocess.run(["xdotool", "key", "Return"], check=False)
        rows = rows_of(session, document_named(session, "Plan.cv3"))
        if not check("keyed edit" in rows, "the typed row is in the outline: %s" % rows):
            return finish()
        # The edit's undo group closes before the signal.
        time.sleep(2)
        check(session.stop(signal.SIGTERM) == 0, "SIGTERM ends Corvel:\n" + session.output())

        first = session.start()
        check(wait_for_window("^Untitled", first) is not None,
              "Corvel runs again on an untitled outline; windows: %s\n%s" % (window_titles(), session.output()))
        second = subprocess.Popen([PROGRAM, plan], env=session.env, cwd=session.root, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        question = wait_for_window(QUESTION, first)
        if not check(question is not None, "the running Corvel offers the backup; windows: %s\n%s"
                     % (window_titles(), session.output())):
            return finish()
        # Handed over, the second process ends at once; one held by the
        # question runs on as long as the question is up.
        while second.poll() is None and windows(QUESTION) and first.poll() is None:
            try:
                second.wait(20)
            except subprocess.TimeoutExpired:
                break
        still_asking = bool(windows(QUESTION))
        ended = second.poll()
        out, err = ("", "") if ended is None else second.communicate()
        check(ended == 0, "the second corvel ends with status 0 while the question is up, not %s "
              "(question shown: %s): %s%s" % (ended, still_asking, out, err))
        check(still_asking, "the question is still up once the second corvel has ended; windows: %s"
              % window_titles())
        check(first.poll() is None, "the running Corvel stays up:\n" + session.output())

        # Typed again, as a person does when nothing seems to happen.
        again = subprocess.run([PROGRAM, plan], env=session.env, cwd=session.root, capture_output=True, text=True,
                               timeout=150)
        check(again.returncode == 0, "the same command again ends with status 0, not %d: %s%s"
              % (again.returncode, again.stdout, again.stderr))
        check(wait_for(lambda: len(windows(QUESTION)) > 1, 5) is None,
              "the file being opened is not asked about twice; windows: %s" % window_titles())

        # The window's business now: answered by a key, the outline opens with its edit back.
        press_in(question, "Return")
        check(wait_for_window(r"Plan\.cv3\*?$", first) is not None,
              "the outline opens once the question is answered; windows: %s" % window_titles())
        rows = rows_of(session, document_named(session, "Plan.cv3"))
        check("keyed edit" in rows, "the backup's edit is back: %s" % rows)
        follows = wait_for(lambda: windows(QUESTION), 5)
        if not check(follows is None, "no question follows the answer; windows: %s" % window_titles()):
            # Answered as a person would who has the backup's window already.
            press_in(follows[0], "alt+l")
            wait_for(lambda: not windows(QUESTION), 10)
        check(len(windows(r"Plan\.cv3\*?$")) == 1, "one window on the file; windows: %s" % window_titles())

        # The opened backup's edits are still the backup's after a crash.
        first.kill()
        first.wait()
        third = session.start(plan)
        offered = wait_for_window(QUESTION, third)
        check(offered is not None, "after a kill the edit is offered again; windows: %s\n%s"
              % (window_titles(), session.output()))
    finally:
        if second is not None and second.poll() is None:
            second.kill()
            second.wait()
        session.close()
        manager.kill()
        manager.wait()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
