#!/usr/bin/env python3
"""What Corvel reopens at the next start, and what Save does with an outline restored from its backup.

Usage: reopen_and_restore.py PROGRAM FIXTURE [PART...]
Runs PROGRAM (the corvel executable) under a window manager on the display
and session bus this script runs in, with settings and data of its own
(reopening on), and checks, with keys typed into the windows:
  - a window the person closes is not reopened: the last window closed with
    Ctrl+W (an edited outline answered "Don't Save", or an unedited one),
    and windows closed one by one; the outline's file then deleted, the next
    start reports nothing and opens an untitled outline;
  - Ctrl+Q reopens every outline open at the quit, one whose changes were
    discarded at the quit's question too;
  - a flat outline's edit kept by SIGTERM, then another program's package
    folder (or a plain folder) put where the file was: the next start
    offers the backup, and Save asks as it does for an outline opened
    normally (its second button offers Save As), leaving the folder with
    what is in it.
Nothing here is skipped: a missing tool fails the test. PARTs (closed-windows,
quit, folder-behind-backup) run only those.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

import corvel_process
from corvel_process import (answer_alert, answer_question, document_named, rows_of, session_screenshot, stays_up,
                            wait_for_window)
from corvel_ui import check, press_in_active, run_parts, wait_for, window_titles, windows

PROGRAM = os.path.abspath(sys.argv[1])
FIXTURE = os.path.abspath(sys.argv[2])
QUESTION = "^Corvel 3$"


def new_session():
    session = corvel_process.Session(PROGRAM, {"CVNewOutlineOnLaunch": "true", "CVReOpenOutlinesOnLaunch": "true",
                                               "CVAutosaveSeconds": "3600"})
    # The leak scan at exit is no part of what is reopened; the other tests run it.
    session.env["ASAN_OPTIONS"] = "detect_leaks=0"
    return session


def reopen_list(session):
    """The stored list of outlines to reopen, as the settings file holds it ("" when none)."""
    path = os.path.join(session.env["XDG_CONFIG_HOME"], "Corvel", "Corvel 3.conf")
    with open(path) as f:
        for line in f:
            if line.startswith("CVDocumentsToOpenOnLaunch="):
                return line.split("=", 1)[1].strip()
    return ""


def titled(name):
    """A window title of the outline NAME, with or without the marks of an edit."""
    return "^([^ ]+ )?%s" % name.replace(".", "\\.")


def outline_copy(session, name):
    path = os.path.join(session.root, name)
    shutil.copy(FIXTURE, path)
    return path


def add_row(session, name, topic):
    made = session.script("make", "", '{"new": "row", "at": {"location": "end", "of": "%s/children"}, '
                          '"withProperties": {"topic": "%s"}}' % (document_named(session, name), topic))
    check(made[0] == 0, "a row %r made in %s: %s" % (topic, name, made[1]))
    # The edit's undo group closes.
    time.sleep(1.5)


def ended(process, what, session):
    try:
        process.wait(30)
    except subprocess.TimeoutExpired:
        pass
    return check(process.poll() == 0, "%s: Corvel quits: %s; windows: %s\n%s"
                 % (what, process.poll(), window_titles(), session.output()))


def next_start_reopens_nothing(session, deleted, what):
    """DELETED gone, the next start says nothing about it and opens an untitled outline."""
    for path in deleted:
        os.remove(path)
    process = session.start()
    untitled = wait_for_window("^Untitled$|Error while loading", process, 120)
    session_screenshot(session, "%s-next-start.png" % what.replace(" ", "-"))
    check(not windows("Error while loading"), "%s: the next start reports nothing; windows: %s\n%s"
          % (what, window_titles(), session.output()))
    check(untitled is not None and windows("^Untitled$"), "%s: an untitled outline opens; windows: %s"
          % (what, window_titles()))
    check(stays_up(process, 1), "%s: the next start stays up:\n%s" % (what, session.output()))
    session.stop()


def closed_windows_are_not_reopened(what, names, edited):
    """Outlines NAMES opened in turn (the last in front); each window closed with Ctrl+W, front first, the
    edited ones answered "Don't Save". The last close quits Corvel, and nothing of it is to reopen."""
    session = new_session()
    try:
        paths = [outline_copy(session, name) for name in names]
        process = session.start(paths[0])
        for path, name in zip(paths, names):
            if path != paths[0]:
                subprocess.run([PROGRAM, path], env=session.env, capture_output=True, timeout=60)
            if not check(wait_for_window(titled(name), process) is not None,
                         "%s: %s opens:\n%s" % (what, name, session.output())):
                return
            if edited:
                add_row(session, name, "unwanted edit")
        for name in reversed(names):
            window = wait_for_window(titled(name), process)
            if not check(window is not None, "%s: %s's window is up; windows: %s" % (what, name, window_titles())):
                return
            press_in_active(window, "ctrl+w")
            if edited:
                answer_question(session, "alt+d", "%s don't save %s" % (what, name))
            if name != names[0]:
                check(wait_for(lambda: not windows(titled(name)), 20),
                      "%s: %s's window closes; windows: %s" % (what, name, window_titles()))
                # The list follows the windows on the next pass of the event loop.
                check(wait_for(lambda: name not in reopen_list(session), 20),
                      "%s: %s closed leaves the reopen list: %r" % (what, name, reopen_list(session)))
        if not ended(process, what, session):
            return
        listed = reopen_list(session)
        check(not any(name in listed for name in names), "%s: nothing closed is to reopen: %r" % (what, listed))
        next_start_reopens_nothing(session, paths, what)
    finally:
        session.close()


def quit_reopens_what_was_open():
    """Two outlines open, one edited; Ctrl+Q, its changes discarded at the question: both reopen next time."""
    what = "quit"
    session = new_session()
    try:
        first, second = outline_copy(session, "First.cv3"), outline_copy(session, "Second.cv3")
        process = session.start(first)
        if not check(wait_for_window(titled("First"), process) is not None, "quit: First opens:\n" + session.output()):
            return
        subprocess.run([PROGRAM, second], env=session.env, capture_output=True, timeout=60)
        window = wait_for_window(titled("Second"), process)
        if not check(window is not None,
                     "quit: both outlines open; windows: %s\n%s" % (window_titles(), session.output())):
            return
        add_row(session, "Second.cv3", "discarded edit")
        press_in_active(window, "ctrl+q")
        answer_question(session, "alt+d", "quit don't save")
        if not ended(process, what, session):
            return
        listed = reopen_list(session)
        check("First.cv3" in listed and "Second.cv3" in listed, "quit: both outlines are to reopen: %r" % listed)
        process = session.start()
        check(wait_for_window(titled("First"), process, 120) is not None and wait_for_window(titled("Second"), process) is not None,
              "quit: the next start reopens both; windows: %s\n%s" % (window_titles(), session.output()))
        rows = rows_of(session, document_named(session, "Second.cv3"))
        check("discarded edit" not in rows, "quit: the discarded edit stays out: %s" % rows)
        check(not windows("^Untitled"), "quit: no untitled outline: %s" % window_titles())
    finally:
        session.close()


def plans_left_with_a_backup(session, what):
    """Plans.cv3 opened, edited and ended by SIGTERM, its edit in a backup: its path, or None."""
    path = outline_copy(session, "Plans.cv3")
    process = session.start(path)
    if not check(wait_for_window(titled("Plans"), process) is not None, "%s: Plans opens:\n%s" % (what, session.output())):
        return None
    add_row(session, "Plans.cv3", "kept edit")
    session.stop(signal.SIGTERM)
    check(process.returncode == 0, "%s: SIGTERM ends Corvel: %s" % (what, process.returncode))
    return path


def plans_from_its_backup(session, what):
    """The next start, its backup question answered Use Backup: (process, the outline's window or None)."""
    process = session.start()
    if not answer_alert('^Backup of "Plans.cv3"$', process):
        return process, None
    window = wait_for_window(titled("Plans.cv3"), process)
    check(window is not None, "%s: the backup's window is up; windows: %s" % (what, window_titles()))
    return process, window


def a_folder_put_where_the_backups_file_was(what, package):
    session = new_session()
    try:
        path = plans_left_with_a_backup(session, what)
        if not path:
            return

        # Another program (a sync) puts a folder there: its own version as a package, or any folder.
        os.remove(path)
        os.mkdir(path)
        if package:
            with open(FIXTURE, "rb") as f, open(os.path.join(path, "contents.xml"), "wb") as out:
                out.write(f.read().replace(b"Write the yearly report", b"Their report"))
        with open(os.path.join(path, "theirs.txt"), "w") as f:
            f.write("kept")
        theirs = sorted(os.listdir(path))

        process, window = plans_from_its_backup(session, what)
        if not window:
            return
        rows = rows_of(session, document_named(session, "Plans.cv3"))
        check("kept edit" in rows, "%s: the backup's edit is back: %s" % (what, rows))
        press_in_active(window, "ctrl+s")
        if answer_question(session, "alt+s", what):
            time.sleep(2)
        session_screenshot(session, "%s-answered.png" % what.replace(" ", "-"))
        check(os.path.isdir(path) and sorted(os.listdir(path)) == theirs,
              "%s: the folder keeps what is in it: %s" % (what, sorted(os.listdir(path)) if os.path.isdir(path) else "a file now"))
        panel = wait_for(lambda: windows("^Save As$"), 10)
        check(panel, "%s: the second button offers Save As; windows: %s" % (what, window_titles()))
        if panel:
            press_in_active(panel[0], "Escape")
            check(wait_for(lambda: not windows("^Save As$"), 10), "%s: Escape closes the panel" % what)
        check(process.poll() is None and "kept edit" in rows_of(session, document_named(session, "Plans.cv3")),
              "%s: the edit is still open:\n%s" % (what, session.output()))
    finally:
        session.close()


def something_put_where_a_missing_files_backup_was(what, folder):
    """The file gone before the start, its backup used; then another program puts a file or a folder there."""
    session = new_session()
    try:
        path = plans_left_with_a_backup(session, what)
        if not path:
            return
        os.remove(path)

        process, window = plans_from_its_backup(session, what)
        if not window:
            return
        # A sync brings its own version back, or another program makes a folder of that name; or nothing comes.
        if folder is None:
            press_in_active(window, "ctrl+s")
            check(wait_for(lambda: os.path.isfile(path), 20) and not windows(QUESTION),
                  "%s: Save makes the file again without a question; windows: %s" % (what, window_titles()))
            check(wait_for(lambda: "kept edit" in open(path, errors="replace").read(), 10), "%s: with the edit" % what)
            return
        if folder:
            os.mkdir(path)
            with open(os.path.join(path, "theirs.txt"), "w") as f:
                f.write("kept")
        else:
            with open(FIXTURE, "rb") as f, open(path, "wb") as out:
                out.write(f.read().replace(b"Write the yearly report", b"Their report"))
        theirs = sorted(os.listdir(path)) if folder else open(path, "rb").read()
        press_in_active(window, "ctrl+s")
        # Cancel: the folder question's default, and the changed-file question's.
        answer_question(session, "Return", what)
        now = (sorted(os.listdir(path)) if os.path.isdir(path) else "a file now") if folder else open(path, "rb").read()
        check(now == theirs, "%s: what the other program put there is kept: %s" % (what, now if folder else len(now)))
        check(process.poll() is None and "kept edit" in rows_of(session, document_named(session, "Plans.cv3")),
              "%s: the edit is still open:\n%s" % (what, session.output()))
    finally:
        session.close()


def main():
    parts = {
        "closed-windows": lambda: [closed_windows_are_not_reopened(*case) for case in (
            ("last window not saved", ["Plans.cv3"], True),
            ("last window", ["Plans.cv3"], False),
            ("windows one by one", ["First.cv3", "Second.cv3"], False),
        )],
        "quit": quit_reopens_what_was_open,
        "folder-behind-backup": lambda: [a_folder_put_where_the_backups_file_was(*case) for case in (
            ("package behind backup", True),
            ("folder behind backup", False),
        )],
        "missing-then-there": lambda: [something_put_where_a_missing_files_backup_was(*case) for case in (
            ("folder where a missing file was", True),
            ("file where a missing file was", False),
            ("nothing where a missing file was", None),
        )],
    }
    return run_parts(parts, ("xdotool", "gdbus", "Xvfb", "openbox", "xprop", "import"))


if __name__ == "__main__":
    sys.exit(main())
