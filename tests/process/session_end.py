#!/usr/bin/env python3
"""How a session ends Corvel, and what Save does when another program got to the file first.

Usage: session_end.py PROGRAM FIXTURE [PART...]
Runs PROGRAM (the corvel executable) under a window manager on the display
and session bus this script runs in (xvfb-run and dbus-run-session), each
time with settings and data of its own, and checks:
  - SIGTERM, SIGINT and SIGHUP, and SIGUSR1, SIGUSR2 (sent by mistake) and
    SIGXCPU (a CPU time limit reached), end it by themselves within 3 s, exit status
    0, whatever is open (edited untitled and saved outlines, the release
    notes; a first start showing only the release notes); the next start
    offers the edits made up to the signal, and after "Don't Save" on them
    nothing is offered again;
  - SIGTERM, SIGINT, SIGQUIT and SIGHUP that come while a date, a column
    title, a new row, a prefix in the Row inspector or a pop-up list's
    member in the Column Type inspector is still being typed keep it for
    the next start;
  - a second signal while the first is still keeping the edits of a large
    outline (a logout's SIGTERM and SIGHUP, Ctrl+C pressed twice) waits for
    it: Corvel ends by itself, status 0, and the next start offers the edit;
  - an X server that goes away under edited package, flat and untitled
    outlines leaves all three edits to the next start;
  - edits autosaved and then undone back to the file, in a saved and an
    untitled outline, and a row only expanded in a third, are not offered
    after a crash (SIGKILL); an edit in another outline that was not undone is;
  - an outline whose file another program changed while it had unsaved
    edits, and then a signal or a crash after an autosave: the next start
    offers the backup, and once it is used, Save asks before writing over
    the other program's version (Cancel keeps it); so too after another
    program wrote as many bytes in place under the same time once Corvel
    had ended (only the bytes tell), and after a backup whose note an older
    Corvel wrote without the bytes' digest; a file nobody changed saves
    without a question;
  - edits kept by a logout (SIGTERM then SIGHUP) and taken back at the next
    start, then File > Revert to Saved chosen by keys in one outline and a
    logout again: the start after offers the other outline's edits, never
    the reverted ones;
  - a quit taken back (the last window's close cancelled; a reviewed quit
    with Don't Save on one outline and Cancel on the next) leaves Corvel
    running as before: after a crash the next start reopens the outlines
    open then, one opened later with its backup, not the one discarded;
  - an outline reached through a linked folder whose file another program
    deleted after an autosave: a crash leaves the edit to the next start,
    and Don't Save leaves nothing to offer once the file is back;
  - two Corvels of one user at once (the second in a session of its own, with
    no bus to reach the first): the second, started on an outline the first
    has unsaved and autosaved edits in, offers neither that backup nor the
    first's untitled one, and its own edits never replace the first's
    backup: they are kept as an untitled outline's; after both crash, the
    next start offers all three;
  - Save of a file another program changed, replaced or deleted asks first,
    and Cancel (the default) leaves the other program's bytes as they are;
    a script's save is refused instead; Save As onto that file asks the same
    after the panel's Replace; Save Anyway over a link another program put in
    place of the file replaces the link and leaves what it points to as it
    was (killed as it renames the new file into place, it leaves the link),
    while a link the outline was opened through is saved through;
  - a change, replacement or removal by another program that lands while
    Save is still making a large outline's bytes (after it looked at the
    file), or while it writes a large package's new files beside the old
    ones, or while Save To onto the outline's own file makes its bytes, is
    not written over either: the save says so and writes nothing,
    and the next Save asks as above; a change that lands while Save's
    question is up is asked about again, not written over by the answer;
    a Save To onto the outline's own file that nobody interferes with leaves
    a file the next Save writes unasked;
  - a write in place of as many bytes that leaves the file's time as it was
    (a file system keeping whole seconds, cp -p) is asked about too;
  - output to a pipe whose reader has gone, or to a terminal since closed:
    a warning written after that leaves Corvel running (the pipe's case),
    and Corvel ends by SIGTERM or by the terminal's hang-up with status 0,
    the row typed before offered at the next start;
  - SIGTERM and SIGHUP while the Open or the Save As panel is still taking in
    a folder of 100,000 files end it within 3 s, status 0, the edit kept;
    so do SIGTERM, SIGHUP, SIGINT and SIGQUIT while Page Setup, Print,
    Preferences, Find or Spelling is up over the edited outline;
  - SIGTERM and SIGHUP while a script command gets or sets every row of an
    outline of 50,000 rows end it before the command is done (the script
    client hears that Corvel ended before answering), status 0, with the
    edit before the command offered at the next start;
  - SIGTERM and SIGHUP as an autosave begins end it once the backup is
    written, status 0, without writing that backup again; the next start
    offers it;
  - SIGTERM as the print preview begins to lay out an outline of 50,000
    rows ends it between rows, before any page is drawn, status 0, the
    edit offered at the next start;
  - SIGTERM and SIGHUP as Save To begins making an outline of 50,000 rows
    in rich text or OPML end it between rows, status 0, no exported file
    left, the edit offered at the next start;
  - a Save that would write past the user's file size limit (ulimit -f)
    fails and says that limit (not free space) stands in the way, leaving
    Corvel running with the edit and the file as it was;
  - autosaves that keep failing on a full disk put up one question, not
    one more per failure, naming the full disk's error number, and once it
    is answered nothing more is asked.
Nothing here is skipped: a missing tool fails the test. PARTs (first-start,
signals, display, save, typing, second-signal, undone, quit-taken-back,
changed-under-backup, two-corvels, gone-under-link, huge-folder, changed-while-saving, changed-while-exporting,
reader-gone, same-stamp, save-over-link, reverted, panel-up, changed-while-asked, long-script, during-autosave, print-preview,
print-to-file, during-export, file-size-limit, backups-disk-full) run only those.
"""
import errno
import fcntl
import json
import os
import resource
import shutil
import signal
import subprocess
import sys
import termios
import threading
import time

from corvel_process import (GDB_QUIET, Session, answer_alert, document_named, package_with_attachment, private_display,
                            rows_of, session_screenshot, stays_up, wait_for_window)
from corvel_ui import check, press_in_active, run_parts, wait_for, window_titles, windows

PROGRAM = os.path.abspath(sys.argv[1])
FIXTURE = os.path.abspath(sys.argv[2])
# How long a signalled Corvel may take to end by itself.
ENDING_SECONDS = 3


def new_session(settings):
    session = Session(PROGRAM, settings)
    # A sanitized build's leak scan at exit is slow on a loaded machine and no
    # part of how Corvel ends; the leak checks run in the other tests.
    session.env["ASAN_OPTIONS"] = "detect_leaks=0"
    return session


def saved_outline(session):
    """The fixture copied into the session's folder, and its bytes."""
    saved = os.path.join(session.root, "Saved.cv3")
    shutil.copy(FIXTURE, saved)
    with open(saved, "rb") as f:
        return saved, f.read()


def ends_by_itself(process, seconds=ENDING_SECONDS):
    """Whether the process ended within seconds. One still running is killed
    afterwards only so the test can go on: that kill never counts as an ending."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        if process.poll() is not None:
            return True
        time.sleep(0.05)
    if process.poll() is not None:
        return True
    process.kill()
    process.wait()
    return False


def new_untitled(session):
    # File > New, as a launcher's "New Outline" action sends it.
    new = subprocess.run(["gdbus", "call", "--session", "--dest", "com.varngroup.Corvel", "--object-path",
                          "/com/varngroup/Corvel", "--method", "org.freedesktop.Application.ActivateAction",
                          "newDocument:", "@av []", "@a{sv} {}"], env=session.env, capture_output=True, text=True, timeout=60)
    check(new.returncode == 0, "a new untitled document: " + new.stderr)
    return wait_for_window("^Untitled", session.process)


def add_row(session, name, topic):
    made = session.script("make", "", '{"new": "row", "at": {"location": "end", "of": "%s/children"}, '
                          '"withProperties": {"topic": "%s"}}' % (document_named(session, name), topic))
    return check(made[0] == 0, "a row %r made in %s: %s" % (topic, name, made[1]))


def answer_alerts(titles, process, seconds=60, patience=10):
    """Answers with Return each alert whose title is one of titles, in whatever order they come."""
    left = list(titles)
    deadline = time.time() + seconds
    while left and time.time() < deadline and process.poll() is None:
        for title in list(left):
            if windows(title):
                answer_alert(title, process, patience=patience)
                left.remove(title)
        time.sleep(0.25)
    return check(not left, "alerts offered: missing %s; windows: %s" % (left, window_titles()))




def a_first_start_ends_on_a_signal():
    # A fresh profile shows the release notes and nothing of the user's.
    session = new_session({"CVHighestBundleVersionRun": ""})
    try:
        process = session.start()
        check(wait_for_window("Release Notes", process) is not None,
              "a first start shows the release notes; windows: %s\n%s" % (window_titles(), session.output()))
        time.sleep(1)
        process.send_signal(signal.SIGTERM)
        check(ends_by_itself(process), "a first start ends by itself on SIGTERM; windows: %s" % window_titles())
        check(process.returncode == 0, "a first start ends with status 0, not %s:\n%s"
              % (process.returncode, session.output()))
    finally:
        session.close()


def a_signal_as_corvel_comes_up(how):
    """A signal in the first moments of a start, before the window: Corvel ends by itself, status 0, as later."""
    session = new_session({"CVNewOutlineOnLaunch": "true"})
    commands = os.path.join(session.root, "gdb-start-commands")
    with open(commands, "w") as f:
        # Sent by kill(2) from gdb as the start claims its name on the session bus, passed on as it comes.
        f.write(GDB_QUIET +
                "handle %(name)s nostop noprint pass\n"
                "break CVApplicationService::claim\ncommands\nsilent\n"
                "python import os, signal; os.kill(gdb.selected_inferior().pid, signal.%(name)s)\n"
                "echo signalled\\n\ncontinue\nend\nrun\n" % {"name": how.name})
    try:
        gdb = subprocess.Popen(["gdb", "-batch", "-nx", "-x", commands, "--args", PROGRAM], env=session.env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, cwd=session.root,
                               start_new_session=True)
        try:
            output = gdb.communicate(timeout=180)[0]
        except subprocess.TimeoutExpired:
            # gdb and the Corvel it started: the session of their own.
            subprocess.run(["pkill", "-KILL", "-s", str(gdb.pid)], capture_output=True)
            output = gdb.communicate()[0] + "\n(still running after 180 s)"
        if not check("signalled" in output, "%s comes as the start claims its name:\n%s" % (how.name, output[-2000:])):
            return
        check("exited normally" in output, "%s as Corvel comes up ends it by itself, status 0:\n%s"
              % (how.name, output[-2000:]))
        check(not window_titles(), "nothing is left on the screen: %s" % window_titles())
    finally:
        session.close()


def a_signal_ends_corvel_and_keeps_the_edits(how):
    session = new_session({"CVHighestBundleVersionRun": "", "CVNewOutlineOnLaunch": "true",
                           "CVReOpenOutlinesOnLaunch": "true", "CVAutosaveSeconds": "3600"})
    try:
        saved, saved_bytes = saved_outline(session)
        process = session.start(saved)
        check(wait_for_window("Saved", process) is not None, "the saved document's window opens:\n" + session.output())
        check(wait_for_window("Release Notes", process) is not None, "the release notes open")
        check(new_untitled(session) is not None, "the untitled window opens")
        add_row(session, "Untitled", "untitled edit")
        add_row(session, "Saved.cv3", "saved edit")
        time.sleep(1)
        # The last edits come just before the signal, with nothing in between.
        add_row(session, "Untitled", "last untitled edit")
        add_row(session, "Saved.cv3", "last saved edit")
        process.send_signal(how)
        check(ends_by_itself(process), "%s ends Corvel by itself within %d s; windows: %s"
              % (how.name, ENDING_SECONDS, window_titles()))
        check(process.returncode == 0, "%s: exit status 0, not %s:\n%s" % (how.name, process.returncode, session.output()))
        with open(saved, "rb") as f:
            check(f.read() == saved_bytes, "%s: the saved file itself is untouched" % how.name)

        process = session.start()
        answer_alerts(['^Backup of "Saved.cv3"$', "^Backup of an Untitled Document$"], process)
        check(wait_for_window("^(◆ )?Untitled", process) is not None, "the untitled document is back")
        saved_rows = rows_of(session, document_named(session, "Saved.cv3"))
        untitled_rows = rows_of(session, document_named(session, "Untitled"))
        for edit in ("saved edit", "last saved edit"):
            check(edit in saved_rows, "%s: %r is back: %s" % (how.name, edit, saved_rows))
        for edit in ("untitled edit", "last untitled edit"):
            check(edit in untitled_rows, "%s: %r is back: %s\n%s" % (how.name, edit, untitled_rows, session.output()))

        # "Don't Save" on both (Shift+Tab from Save, then Space): the user
        # discards the edits, and they are never offered again.
        for title, asks in (("^(◆ )?Untitled", True), ("Saved", True), ("^Release Notes", False)):
            window = wait_for_window(title, process)
            if not check(window is not None, "the %s window is there; windows: %s" % (title, window_titles())):
                continue
            press_in_active(window, "ctrl+w")
            if not asks:
                continue
            question = wait_for_window("^Corvel 3$", process, 20)
            if not check(question is not None, "closing %s asks; windows: %s" % (title, window_titles())):
                continue
            press_in_active(question, "shift+Tab space")
            deadline = time.time() + 20
            while question in windows("^Corvel 3$") and time.time() < deadline:
                time.sleep(0.2)
            check(question not in windows("^Corvel 3$"), "the question about %s is answered" % title)
        # Closing the last document window quits.
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            pass
        check(process.poll() == 0, "closing the last window quits: %s; windows: %s" % (process.poll(), window_titles()))
        if process.poll() is None:
            process.kill()
            process.wait()

        # Closed, it is no longer reopened: it is opened again.
        process = session.start(saved)
        check(wait_for_window("Saved", process) is not None, "the saved document opens")
        check(stays_up(process, 4), "the start after Don't Save stays up:\n" + session.output())
        check(not windows("^Backup of"), "%s: nothing discarded is offered again: %s" % (how.name, window_titles()))
        saved_rows = rows_of(session, document_named(session, "Saved.cv3"))
        check("saved edit" not in saved_rows, "%s: the discarded edit stays discarded: %s" % (how.name, saved_rows))
        process.send_signal(how)
        check(ends_by_itself(process) and process.returncode == 0, "%s ends the next start too" % how.name)
    finally:
        session.close()


def the_x_server_goes_away_under_every_storage_form():
    session = new_session({"CVNewOutlineOnLaunch": "true", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "3600"})
    try:
        package = package_with_attachment(FIXTURE, os.path.join(session.root, "Package.cv3"), "note.txt", b"attached words\n")
        flat = os.path.join(session.root, "Flat.cv3")
        shutil.copy(FIXTURE, flat)
        with private_display(session) as server:
            process = session.start(package, flat)
            check(wait_for_window("Package", process) is not None, "the package's window opens:\n" + session.output())
            check(wait_for_window("Flat", process) is not None, "the flat file's window opens")
            check(new_untitled(session) is not None, "the untitled window opens")
            for name in ("Package.cv3", "Flat.cv3", "Untitled"):
                add_row(session, name, "%s edit" % name.split(".")[0].lower())
            time.sleep(2)
            server.kill()
            server.wait(30)
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                pass
            output = session.output()
            check(process.poll() is not None, "the process ends without its display:\n" + output)
            if process.poll() is None:
                process.kill()
                process.wait()
            check(process.returncode == 0 and "Sanitizer" not in output and "Segmentation" not in output,
                  "it ends as at any ending, status 0, without crashing (%s):\n%s" % (process.returncode, output))

        process = session.start()
        answer_alerts(['^Backup of "Package.cv3"$', '^Backup of "Flat.cv3"$', "^Backup of an Untitled Document$"],
                      process)
        check(wait_for_window("^(◆ )?Untitled", process) is not None, "the untitled document is back")
        for name, edit in (("Package.cv3", "package edit"), ("Flat.cv3", "flat edit"), ("Untitled", "untitled edit")):
            rows = rows_of(session, document_named(session, name))
            check(edit in rows, "%r is back in %s: %s\n%s" % (edit, name, rows, session.output()))
        package_rows = rows_of(session, document_named(session, "Package.cv3"))
        check("Write the yearly report" in package_rows, "the package's own rows are there: %s" % package_rows)
        check(stays_up(process, 1), "the next start stays up:\n" + session.output())
    finally:
        session.close()


def a_signal_while_a_panel_lists_a_huge_folder(how, keys, title):
    # The panel's list takes in a folder of 100,000 files for many seconds.
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "3600"})
    try:
        saved, saved_bytes = saved_outline(session)
        for number in range(100000):
            open(os.path.join(session.root, "file %06d.cv3" % number), "w").close()
        process = session.start(saved)
        window = wait_for_window("^Saved", process)
        check(window is not None, "the saved document's window opens:\n" + session.output())
        add_row(session, "Saved.cv3", "edit before the panel")
        time.sleep(1)
        press_in_active(window, keys)
        panel = wait_for_window(title, process, 20)
        check(panel is not None, "%s shows the %s panel; windows: %s" % (keys, title.strip("^$"), window_titles()))
        time.sleep(1)
        subprocess.run(["import", "-window", "root", os.path.join(os.environ.get("CORVEL_SCREENSHOTS", session.root),
                                                                  "huge-folder-%s.png" % how.name)], capture_output=True)
        process.send_signal(how)
        check(ends_by_itself(process), "%s while the %s panel lists a huge folder ends Corvel within %d s"
              % (how.name, title.strip("^$"), ENDING_SECONDS))
        check(process.returncode == 0, "%s: exit status 0, not %s:\n%s" % (how.name, process.returncode, session.output()))
        with open(saved, "rb") as f:
            check(f.read() == saved_bytes, "%s: the saved file itself is untouched" % how.name)

        process = session.start()
        answer_alerts(['^Backup of "Saved.cv3"$'], process)
        rows = rows_of(session, document_named(session, "Saved.cv3"))
        check("edit before the panel" in rows, "%s: the edit is back: %s" % (how.name, rows))
    finally:
        session.close()


# A panel or window up over an edited outline when the signal comes: (signal, keys, its title).
PANELS_UP = [
    (signal.SIGTERM, "ctrl+shift+p", "^Page Setup$"),
    (signal.SIGHUP, "ctrl+p", "^Print "),
    (signal.SIGINT, "ctrl+comma", "^Preferences$"),
    (signal.SIGTERM, "ctrl+f", "^Find$"),
    (signal.SIGQUIT, "ctrl+colon", "^Spelling$"),
]


def a_signal_while_a_panel_is_up(how, keys, title):
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "3600"})
    what = "%s over %s" % (how.name, title.strip("^$ "))
    try:
        saved, saved_bytes = saved_outline(session)
        process = session.start(saved)
        window = wait_for_window("^Saved", process)
        check(window is not None, "the saved document's window opens:\n" + session.output())
        add_row(session, "Saved.cv3", "edit before the panel")
        time.sleep(1)
        press_in_active(window, keys)
        check(wait_for_window(title, process, 20) is not None,
              "%s: %s shows it; windows: %s" % (what, keys, window_titles()))
        time.sleep(1)
        process.send_signal(how)
        check(ends_by_itself(process), "%s: Corvel ends within %d s" % (what, ENDING_SECONDS))
        check(process.returncode == 0, "%s: exit status 0, not %s:\n%s" % (what, process.returncode, session.output()))
        with open(saved, "rb") as f:
            check(f.read() == saved_bytes, "%s: the saved file itself is untouched" % what)

        process = session.start()
        answer_alerts(['^Backup of "Saved.cv3"$'], process)
        rows = rows_of(session, document_named(session, "Saved.cv3"))
        check("edit before the panel" in rows, "%s: the edit is back: %s" % (what, rows))
    finally:
        session.close()


def other_program_changes(path, how):
    """What another program leaves at path: its bytes, or None when it removed the file."""
    if how == "deleted":
        os.remove(path)
        return None
    theirs = b"<!-- another program's version -->\n" + open(path, "rb").read()
    if how == "changed":
        # In place: the same inode, new bytes.
        with open(path, "r+b") as f:
            f.write(theirs)
    else:
        with open(path + ".new", "wb") as f:
            f.write(theirs)
        os.replace(path + ".new", path)
    return theirs


def saved_outline_opened(session, edit, what=None):
    """Saved.cv3 made and opened by `corvel FILE`, a row EDIT added: (path, its bytes, process, window), the
    window None when it did not open (a failed check)."""
    saved, original = saved_outline(session)
    process = session.start(saved)
    window = wait_for_window("Saved", process)
    if check(window is not None, "%sthe saved document's window opens:\n%s"
             % ("%s: " % what if what else "", session.output())):
        add_row(session, "Saved.cv3", edit)
        time.sleep(1)
    return saved, original, process, window


def save_never_overwrites_another_programs_change(how):
    session = new_session({"CVNewOutlineOnLaunch": "true", "CVReOpenOutlinesOnLaunch": "false",
                           "CVAutosaveSeconds": "3600"})
    try:
        saved, _ = saved_outline(session)
        process = session.start(saved)
        window = wait_for_window("Saved", process)
        check(window is not None, "the saved document's window opens:\n" + session.output())
        add_row(session, "Saved.cv3", "my edit")
        time.sleep(1)
        theirs = other_program_changes(saved, how)

        press_in_active(window, "ctrl+s")
        question = wait_for_window("^Corvel 3$", process, 20)
        check(question is not None, "%s file: Save asks first; windows: %s" % (how, window_titles()))
        if question:
            subprocess.run(["import", "-window", "root", os.path.join(os.environ.get("CORVEL_SCREENSHOTS", session.root),
                                                                      "save-%s.png" % how)], capture_output=True)
            # A key lost on the way on a loaded machine is pressed again, as a person would.
            for attempt in range(3):
                press_in_active(question, "Return")
                deadline = time.time() + 10
                while question in windows("^Corvel 3$") and time.time() < deadline:
                    time.sleep(0.2)
                if question not in windows("^Corvel 3$"):
                    break
            check(question not in windows("^Corvel 3$"), "%s file: Return answers the question" % how)
        time.sleep(1)
        left = open(saved, "rb").read() if os.path.exists(saved) else None
        check(left == theirs, "%s file: Cancel leaves the other program's %s" % (how, "bytes" if theirs else "removal"))

        status, output = session.script("save", document_named(session, "Saved.cv3"))
        check(status != 0 and ("another program" in output or "no longer" in output),
              "%s file: a script's save is refused with an error: %s %s" % (how, status, output))
        left = open(saved, "rb").read() if os.path.exists(saved) else None
        check(left == theirs, "%s file: the script's save leaves the other program's %s" % (how, "bytes" if theirs else "removal"))
        check(process.poll() is None and "my edit" in rows_of(session, document_named(session, "Saved.cv3")),
              "%s file: the edit is still open" % how)
    finally:
        session.close()


def spool_of(process, folder):
    """The file a save of process is still making its bytes in (unnamed, in folder), if any."""
    fds = "/proc/%d/fd" % process.pid
    for fd in os.listdir(fds):
        try:
            target = os.readlink(os.path.join(fds, fd))
        except OSError:
            continue
        if target.startswith(folder + "/") and target.endswith(" (deleted)"):
            return target
    return None


def package_being_written(folder, name):
    """Whether a save is still writing the new package for name: its folder of its own beside it holds
    the new index file."""
    return any(entry.startswith("." + name + ".corvel-") and os.path.exists(os.path.join(folder, entry, "new", "contents.xml"))
               for entry in os.listdir(folder))


# O_TMPFILE's own bit: an unnamed file in the folder opened.
O_TMPFILE_BIT = 0o20000000


def held_as_the_save_opens(process, folder, form, name):
    """gdb attached to PROCESS, set to hold it the instant a save has opened the file it makes its bytes in
    (a flat file: unnamed, in FOLDER; a package: the new index file in the folder of its own beside NAME),
    until the file GO appears in FOLDER: (gdb, lines it printed, GO), or None when it did not get to watching.

    Held from before the keys that start the save: a poll for that file begun once xdotool had sent them,
    and SIGSTOP after it, sometimes came after a release build's save under load, whose file lives for
    less than half a second."""
    if form == "package":
        # Dots as [.]: gdb reads the pattern as a C string first.
        condition = '$_regex((char *) $rsi, "^%s/[.]%s[.]corvel-[^/]*/new/contents[.]xml$")' % (
            folder.replace(".", "[.]"), name.replace(".", "[.]"))
    else:
        condition = '$_streq((char *) $rsi, "%s") && ($rdx & %d) != 0' % (folder, O_TMPFILE_BIT)
    go = os.path.join(folder, "gdb-go")
    commands = os.path.join(folder, "gdb-hold-commands")
    with open(commands, "w") as f:
        # glibc's open() is the openat call: its path is the second argument, its flags the third. The
        # catchpoint stops as the call begins and as it returns; held there, the file is open.
        f.write(GDB_QUIET +
                "catch syscall openat\ncondition 1 %s\n"
                "echo watching\\n\ncontinue\ncontinue\necho held\\n\n"
                "shell while [ ! -e '%s' ]; do sleep 0.05; done\n"
                "delete\ndetach\nquit\n" % (condition, go))
    # gdb runs "shell" through $SHELL: /bin/sh, as on a machine without one.
    gdb = subprocess.Popen(["gdb", "-batch", "-nx", "-p", str(process.pid), "-x", commands], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, env=dict(os.environ, SHELL="/bin/sh"))
    lines = []
    for line in gdb.stdout:
        if line.startswith("watching"):
            def note():
                for later in gdb.stdout:
                    lines.append(later.strip())
            threading.Thread(target=note, daemon=True).start()
            return gdb, lines, go
    gdb.wait()
    return None


def save_never_overwrites_a_change_made_while_it_saves(how, form, exported=False):
    """Another program's change lands after Save looked at the file and before it wrote there: while
    the bytes of a large outline are still being made (a flat file), or while the new package's files
    are being written beside the old one. gdb holds Corvel at that point, as the save has opened that file,
    so the change lands there and nowhere else. exported: Save To onto the outline's own file (the panel's
    offer, then its Replace) instead of Save."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "false",
                           "CVAutosaveSeconds": "3600"})
    what = "%s %s%s" % (how, form, " Save To" if exported else "")
    try:
        large = os.path.join(session.root, "Large.cv3")
        # The other program changes the package's index file; it removes the whole package.
        if form == "package":
            os.makedirs(large)
            changed = os.path.join(large, "contents.xml")
            saving = lambda: package_being_written(session.root, "Large.cv3")
        else:
            changed = large
            saving = lambda: spool_of(process, session.root)
        large_outline(changed, 50000)
        # The window shows with the first rows; the rest are read before a script is answered, which in
        # a sanitized build under load took longer than a script's wait.
        session.env["CORVEL_TRACE_FIRST_ROWS"] = "1"
        process = session.start(large)
        window = wait_for_window("Large", process, 120)
        if not check(window is not None, "%s: the large outline opens:\n%s" % (what, session.output())):
            return
        if not check(wait_for(lambda: "corvel: all rows read (Large.cv3)" in session.output(), 180),
                     "%s: all rows are read:\n%s" % (what, session.output())):
            return
        add_row(session, "Large.cv3", "my edit")
        time.sleep(1)
        with open(changed, "rb") as f:
            original = f.read()
        inode = os.stat(large).st_ino
        holding = held_as_the_save_opens(process, session.root, form, "Large.cv3")
        if not check(holding is not None, "%s: gdb watches Corvel's saves" % what):
            return
        gdb, lines, go = holding
        if exported:
            press_in_active(window, "ctrl+alt+s")
            panel = wait_for_window("^Save To$", process, 20)
            if not check(panel is not None, "%s: Save To shows its panel; windows: %s" % (what, window_titles())):
                return
            # The panel offers the outline's own file: Save, then the panel's Replace.
            press_in_active(panel, "Return")
            replace = wait_for_window("^Corvel 3$", process, 20)
            if not check(replace is not None, "%s: the panel asks whether to replace Large.cv3; windows: %s"
                         % (what, window_titles())):
                return
            press_in_active(replace, "Return")
        else:
            press_in_active(window, "ctrl+s")
        held = False
        try:
            held = wait_for(lambda: "held" in lines, 60)
            # Held before the write: the file is still the one Save looked at.
            placed = held and saving() and os.stat(large).st_ino == inode and open(changed, "rb").read() == original
            theirs = None
            if placed and how == "deleted" and form == "package":
                shutil.rmtree(large)
            elif placed:
                theirs = other_program_changes(changed, how)
        finally:
            open(go, "w").close()
            if not held:
                gdb.kill()
            try:
                gdb.wait(60)
            except subprocess.TimeoutExpired:
                gdb.kill()
                gdb.wait()
        check(held and gdb.returncode == 0, "%s: gdb holds Corvel as the save opens its file, then lets it go: %s"
              % (what, lines))
        if not check(placed, "%s: the change lands while the save writes; gdb: %s; windows: %s"
                     % (what, lines, window_titles())):
            return
        check(wait_for(lambda: not saving(), 60), "%s: the save ends" % what)
        left = lambda: open(changed, "rb").read() if os.path.exists(changed) else None
        alert = wait_for(lambda: [w for w in windows(r"^Large\.cv3$") if w != window], 20)
        check(left() == theirs, "%s: the save leaves the other program's %s" % (what, "bytes" if theirs else "removal"))
        check(form == "flat" or how != "deleted" or not os.path.exists(large), "%s: no package is put back" % what)
        if not check(alert, "%s: the save says it did not write; windows: %s" % (what, window_titles())):
            return
        subprocess.run(["import", "-window", "root", os.path.join(os.environ.get("CORVEL_SCREENSHOTS", session.root),
                                                                  "changed-while-%s-%s-%s.png" % ("exporting" if exported else "saving", how, form))],
                       capture_output=True)
        press_in_active(alert[0], "Return")
        check(wait_for(lambda: alert[0] not in windows(r"^Large\.cv3$"), 20), "%s: Return closes the alert" % what)
        # Saved again: the question a change before the save gets, and Cancel keeps theirs.
        press_in_active(wait_for_window("Large", process), "ctrl+s")
        question = wait_for_window("^Corvel 3$", process, 60)
        if check(question is not None, "%s: the next Save asks first; windows: %s" % (what, window_titles())):
            press_in_active(question, "Return")
            check(wait_for(lambda: question not in windows("^Corvel 3$"), 20), "%s: Return answers Cancel" % what)
        check(left() == theirs, "%s: Cancel keeps the other program's %s" % (what, "bytes" if theirs else "removal"))
        # The last row alone: every row's topic of 50,000 took a sanitized build under load past a script's wait.
        last = session.script("get", "%s/rows[-1]/topic" % document_named(session, "Large.cv3"))
        check(process.poll() is None and last == (0, '"my edit"'),
              "%s: the edit is still open: %s\n%s" % (what, last, session.output()))
    finally:
        session.close()


def save_after_exporting_onto_its_own_file():
    """Save To onto the outline's own file, nobody else writing it: what is there then is Corvel's own, so
    the next Save writes without asking whether another program changed it."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "false",
                           "CVAutosaveSeconds": "3600"})
    try:
        saved, _, process, window = saved_outline_opened(session, "exported edit")
        if window is None:
            return
        press_in_active(window, "ctrl+alt+s")
        panel = wait_for_window("^Save To$", process, 20)
        if not check(panel is not None, "Save To shows its panel; windows: %s" % window_titles()):
            return
        press_in_active(panel, "Return")
        if not answer_new_question([], "Return", "the panel asks whether to replace Saved.cv3"):
            return
        check(wait_for(lambda: b"exported edit" in open(saved, "rb").read(), 20), "Save To writes the outline's own file")
        check(windows(r"^Saved\.cv3\*$"), "the outline is still edited after Save To; windows: %s" % window_titles())
        add_row(session, "Saved.cv3", "saved edit")
        time.sleep(1)
        press_in_active(window, "ctrl+s")
        check(wait_for(lambda: b"saved edit" in open(saved, "rb").read(), 20),
              "Save writes the file without a question; windows: %s" % window_titles())
        subprocess.run(["import", "-window", "root", os.path.join(os.environ.get("CORVEL_SCREENSHOTS", session.root),
                                                                  "save-after-exporting.png")], capture_output=True)
        check(not windows("^Corvel 3$"), "no question is left up; windows: %s" % window_titles())
        check(process.poll() is None, "Corvel goes on:\n" + session.output())
    finally:
        session.close()


def save_after_a_change_under_the_same_stamp():
    """Another program writes the file in place, as many bytes as before, and the file's time stays what it
    was: a file system whose clock ticks in whole seconds (a memory stick, a remote folder) shows a write in
    the same second so, as does a copy that keeps times (cp -p, rsync -t --inplace). Save still asks, and
    Cancel keeps the other program's bytes."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "false",
                           "CVAutosaveSeconds": "3600"})
    try:
        saved, original, process, window = saved_outline_opened(session, "my edit")
        if window is None:
            return
        before = os.stat(saved)
        theirs = original.replace(b"Write the yearly report", b"Write the weekly report")
        check(theirs != original and len(theirs) == len(original), "the other program's version is as long")
        with open(saved, "r+b") as f:
            f.write(theirs)
        os.utime(saved, ns=(before.st_atime_ns, before.st_mtime_ns))
        after = os.stat(saved)
        check((after.st_ino, after.st_size, after.st_mtime_ns) == (before.st_ino, before.st_size, before.st_mtime_ns),
              "the file keeps its inode, size and time")
        press_in_active(window, "ctrl+s")
        if wait_for_window("^Corvel 3$", process, 20):
            subprocess.run(["import", "-window", "root", os.path.join(os.environ.get("CORVEL_SCREENSHOTS", session.root),
                                                                      "same-stamp.png")], capture_output=True)
        answer_new_question([], "Return", "Save asks about the other program's version")
        time.sleep(1)
        check(open(saved, "rb").read() == theirs, "the other program's version is not written over")
        check(process.poll() is None and "my edit" in rows_of(session, document_named(session, "Saved.cv3")),
              "the edit is still open:\n" + session.output())
    finally:
        session.close()


def click_in(window, x, y, count=1):
    """A real click at (x, y) of the window's own area (the menu bar's top left is 0, 0)."""
    subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "--repeat", str(count),
                    "--delay", "80", "1"], capture_output=True)
    time.sleep(0.5)


# What is still being typed when the signal comes: (signal, what, how it is typed, what the next start shows).
# Places are in the sample's window: the "Due" cell of "Shopping (collapsed)", the "Effort" and "Status" titles;
# in the inspector's: the Row pane's Prefix field and "Waiting" in the Status column's pop-up list.
BEING_TYPED = [
    (signal.SIGTERM, "a date in its cell", lambda window: [click_in(window, 420, 149), click_in(window, 420, 149, 2),
                                                           press_in_active(window, "1 2 slash 3 1 slash 2 6")],
     lambda session, document: "2026-12-31" in session.script("get", '%s/rows[2]/cells["Due"]/value' % document)[1]),
    (signal.SIGINT, "a column title", lambda window: [click_in(window, 570, 97, 2), press_in_active(window, "ctrl+a H o u r s")],
     lambda session, document: '"Hours"' in session.script("get", "%s/columns/name" % document)[1]),
    (signal.SIGQUIT, "a new row", lambda window: press_in_active(window, "Return q u i t t i n g"),
     lambda session, document: '"quitting"' in rows_of(session, document)),
    (signal.SIGHUP, "a row's numbering prefix in the Row inspector",
     lambda window: type_in_the_inspector(window, "Down ctrl+2", (187, 113), [1], "Z Q"),
     lambda session, document: b"ZQ" in saved_bytes_of(session, document)),
    (signal.SIGINT, "a pop-up list's member renamed in the Column Type inspector",
     lambda window: [click_in(window, 660, 97),
                     type_in_the_inspector(window, "ctrl+3", (63, 580), [1, 2], "ctrl+a B l o c k e d")],
     lambda session, document: b"Blocked" in saved_bytes_of(session, document)),
]


def type_in_the_inspector(window, shows, place, clicks, keys):
    """The inspector brought up by keys SHOWS in the outline's window, then at PLACE in it (a field, a pop-up
    list's member) a click of each count in CLICKS, as a person starts typing there, and KEYS typed."""
    press_in_active(window, shows)
    inspector = wait_for(lambda: windows("^Inspector$"), 20)
    if not check(inspector, "%s shows the inspector; windows: %s" % (shows, window_titles())):
        return
    time.sleep(1)
    for count in clicks:
        click_in(inspector[0], *place, count)
    subprocess.run(["xdotool", "key", "--delay", "120"] + keys.split(), capture_output=True)


def saved_bytes_of(session, document):
    """The outline as Save writes it, into a file of its own."""
    path = os.path.join(session.root, "Written.cv3")
    status, output = session.script("save", document, json.dumps({"In": path}))
    if not check(status == 0, "the outline is saved: %s" % output):
        return b""
    with open(path, "rb") as f:
        return f.read()


def a_signal_keeps_what_is_being_typed(how, what, type_it, shown):
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "3600"})
    try:
        saved, saved_bytes = saved_outline(session)
        process = session.start(saved)
        window = wait_for_window("Saved", process)
        if not check(window is not None, "the saved document's window opens:\n" + session.output()):
            return
        time.sleep(1)
        type_it(window)
        time.sleep(1)
        # Still in its editor: nothing ended the edit.
        process.send_signal(how)
        check(ends_by_itself(process), "%s with %s being typed ends Corvel by itself" % (how.name, what))
        check(process.returncode == 0, "%s with %s being typed: exit status 0, not %s:\n%s"
              % (how.name, what, process.returncode, session.output()))
        with open(saved, "rb") as f:
            check(f.read() == saved_bytes, "%s: the saved file itself is untouched" % how.name)

        process = session.start()
        if answer_alerts(['^Backup of "Saved.cv3"$'], process):
            document = document_named(session, "Saved.cv3")
            check(shown(session, document), "%s: %s typed up to the signal is back: %s %s"
                  % (how.name, what, rows_of(session, document), session.script("get", "%s/columns/name" % document)))
    finally:
        session.close()


def answer_new_question(before, keys, what):
    """Keys for the first "Corvel 3" question not among before: whether one came."""
    question = wait_for(lambda: [w for w in windows("^Corvel 3$") if w not in before], 20)
    if not check(question, "%s; windows: %s" % (what, window_titles())):
        return False
    press_in_active(question[0], keys)
    deadline = time.time() + 20
    while question[0] in windows("^Corvel 3$") and time.time() < deadline:
        time.sleep(0.2)
    return check(question[0] not in windows("^Corvel 3$"), "%s: %s answers it" % (what, keys))


def save_as_onto_its_own_changed_file():
    """Save As, the same name chosen, after another program replaced the file: Replace is not enough."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "false",
                           "CVAutosaveSeconds": "3600"})
    try:
        saved, _, process, window = saved_outline_opened(session, "my edit")
        if window is None:
            return
        theirs = other_program_changes(saved, "replaced")
        # Cancel (the default), then Save Anyway (Alt+S).
        for answer, left in (("Return", theirs), ("alt+s", None)):
            press_in_active(window, "ctrl+shift+s")
            panel = wait_for_window("^Save As$", process, 20)
            if not check(panel is not None, "Save As shows its panel; windows: %s" % window_titles()):
                return
            # The panel offers the file's own name: Save, then the panel's Replace.
            press_in_active(panel, "Return")
            if not answer_new_question([], "Return", "the panel asks whether to replace Saved.cv3"):
                return
            answer_new_question([], answer, "Save As onto the file another program changed asks about that change")
            time.sleep(1.5)
            with open(saved, "rb") as f:
                kept = f.read()
            if left is not None:
                check(kept == left, "after Cancel the other program's version stays")
            else:
                check(b"my edit" in kept, "Save Anyway writes the outline over it")
        check(process.poll() is None, "Corvel goes on:\n" + session.output())
    finally:
        session.close()


def changed_again_while_asked(first):
    """Another program changed or removed the file, Save asked, and while the question was up the other
    program wrote the file again: the user's Save Anyway (or Save, for the removed file) was said of a
    version that is no longer there, so Save asks about the one that is, and Cancel keeps it."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "false",
                           "CVAutosaveSeconds": "3600"})
    try:
        saved, _, process, window = saved_outline_opened(session, "my edit", first)
        if window is None:
            return
        original = open(saved, "rb").read()
        other_program_changes(saved, first)
        press_in_active(window, "ctrl+s")
        question = wait_for_window("^Corvel 3$", process, 20)
        if not check(question is not None, "%s: Save asks first; windows: %s" % (first, window_titles())):
            return
        theirs = b"<!-- the other program's second version -->\n" + original
        with open(saved + ".new", "wb") as f:
            f.write(theirs)
        os.replace(saved + ".new", saved)
        # Save Anyway, or Save for the removed file (Alt+S both).
        press_in_active(question, "alt+s")
        check(wait_for(lambda: question not in windows("^Corvel 3$"), 20), "%s: Alt+S answers the question" % first)
        again = wait_for(lambda: [w for w in windows("^Corvel 3$") if w != question], 10)
        left = open(saved, "rb").read()
        check(left == theirs, "%s: the version written while the question was up is not written over: %r"
              % (first, left[:60]))
        if check(again, "%s: Save asks about the version now on disk; windows: %s" % (first, window_titles())):
            subprocess.run(["import", "-window", "root", os.path.join(os.environ.get("CORVEL_SCREENSHOTS", session.root),
                                                                      "changed-again-%s.png" % first)], capture_output=True)
            press_in_active(again[0], "Return")
            check(wait_for(lambda: again[0] not in windows("^Corvel 3$"), 20), "%s: Return answers Cancel" % first)
            check(open(saved, "rb").read() == theirs, "%s: Cancel keeps the other program's second version" % first)
        check(process.poll() is None and "my edit" in rows_of(session, document_named(session, "Saved.cv3")),
              "%s: the edit is still open:\n%s" % (first, session.output()))
    finally:
        session.close()


def save_anyway_over_a_link(users_link, killed=False):
    """Save Anyway after another program changed things at the outline's path.

    users_link False: the outline was a plain file and another program put a
    link to an unrelated file in its place; the outline takes the link's place
    and the unrelated file stays as it was. True: the user opened the outline
    through a link of theirs and another program replaced the file it points
    to; the save goes through the link, which stays. killed: Corvel is killed
    (SIGKILL, from gdb) the instant the save renames its new file onto the
    outline's path; the other program's link is still there, as it left it."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "false",
                           "CVAutosaveSeconds": "3600"})
    try:
        saved, _ = saved_outline(session)
        # The document is named after the file its link leads to.
        other = os.path.join(session.root, "Real.cv3" if users_link else "Other.txt")
        if users_link:
            os.rename(saved, other)
            os.symlink("Real.cv3", saved)
        else:
            with open(other, "wb") as f:
                f.write(b"notes of another program, never opened in Corvel\n")
        name = os.path.basename(other) if users_link else "Saved.cv3"
        process = session.start(saved)
        window = wait_for_window(name.split(".")[0], process)
        if not check(window is not None, "the saved document's window opens:\n" + session.output()):
            return
        add_row(session, name, "my edit")
        time.sleep(1)
        if users_link:
            other_program_changes(other, "replaced")
        else:
            os.remove(saved)
            os.symlink("Other.txt", saved)
        with open(other, "rb") as f:
            before = f.read()
        press_in_active(window, "ctrl+s")
        question = wait_for_window("^Corvel 3$", process, 20)
        if not check(question is not None, "Save asks about the other program's change; windows: %s" % window_titles()):
            return
        shots = os.environ.get("CORVEL_SCREENSHOTS", session.root)
        subprocess.run(["import", "-window", "root", os.path.join(shots, "save-anyway-link-%s.png" % users_link)],
                       capture_output=True)
        gdb = killed and kill_as_it_renames_onto(process, saved, session.root)
        if killed and not check(gdb, "gdb watches Corvel's renames"):
            return
        # Save Anyway (Alt+S).
        press_in_active(question, "alt+s")
        if killed:
            check(wait_for(lambda: process.poll() is not None, 30) and gdb.wait(30) is not None,
                  "Corvel is killed as it renames the new file onto the outline's path")
            check(os.path.islink(saved) and os.readlink(saved) == "Other.txt",
                  "the other program's link is still at the outline's path: %s"
                  % (os.readlink(saved) if os.path.islink(saved) else "exists" if os.path.exists(saved) else "nothing"))
            with open(other, "rb") as f:
                check(f.read() == before, "the file the link points to is untouched")
            return
        wait_for(lambda: question not in windows("^Corvel 3$"), 20)
        check(question not in windows("^Corvel 3$"), "Alt+S answers the question")
        time.sleep(1.5)
        subprocess.run(["import", "-window", "root", os.path.join(shots, "save-anyway-link-%s-saved.png" % users_link)],
                       capture_output=True)
        with open(other, "rb") as f:
            after = f.read()
        if users_link:
            check(os.path.islink(saved) and os.readlink(saved) == "Real.cv3", "the user's link stays as it was")
            check(b"my edit" in after, "the outline is saved through the user's link")
        else:
            check(after == before, "the file the link points to is untouched: %r" % after[:80])
            check(not os.path.islink(saved) and os.path.isfile(saved), "the outline is a plain file at its path again")
            with open(saved, "rb") as f:
                check(b"my edit" in f.read(), "the outline with the edit is at its path")
        check(process.poll() is None and windows("^Corvel 3$") == [], "Corvel goes on, no question left:\n" + session.output())
    finally:
        session.close()


def kill_as_it_renames_onto(process, path, folder):
    """gdb attached to PROCESS, set to kill it the instant it renames a file onto PATH; None when it did not
    get there."""
    commands = os.path.join(folder, "gdb-commands")
    with open(commands, "w") as f:
        f.write(GDB_QUIET +
                # glibc's rename() is the rename call, whose new path is its second argument.
                "catch syscall rename\n"
                "condition 1 $_streq((char *) $rsi, \"%s\")\n"
                "echo watching\\n\n"
                "continue\nkill\nquit\n" % path)
    gdb = subprocess.Popen(["gdb", "-batch", "-nx", "-p", str(process.pid), "-x", commands], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True)
    for line in gdb.stdout:
        if line.startswith("watching"):
            # The rest of its output goes nowhere, so gdb never waits on a full pipe.
            threading.Thread(target=gdb.stdout.read, daemon=True).start()
            return gdb
    gdb.wait()
    return None


def large_outline(path, rows):
    """The sample outline with its first row repeated until it has that many top rows."""
    with open(FIXTURE) as f:
        xml = f.read()
    start = xml.index('<item id="ebpzy9dbdp5">')
    end = xml.index("</item>", start) + len("</item>")
    row = xml[start:end]
    copies = "".join(row.replace('id="ebpzy9dbdp5"', 'id="large%d"' % n) for n in range(rows))
    with open(path, "w") as f:
        f.write(xml[:end] + copies + xml[end:])


def large_outline_opened_with_an_edit(session, rows, edit):
    """Large.cv3 of ROWS rows opened in Corvel with a row EDIT added: (path, its bytes, process), or None."""
    large = os.path.join(session.root, "Large.cv3")
    large_outline(large, rows)
    with open(large, "rb") as f:
        large_bytes = f.read()
    process = session.start(large)
    if not check(wait_for_window("Large", process, 120) is not None,
                 "the large outline's window opens:\n" + session.output()):
        return None
    add_row(session, "Large.cv3", edit)
    return large, large_bytes, process

def a_second_signal_waits_for_the_ending(first, second):
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "3600"})
    try:
        # Large enough that keeping its edit takes a good while longer than the gap between the signals.
        opened = large_outline_opened_with_an_edit(session, 20000, "kept through both signals")
        if not opened:
            return
        large, large_bytes, process = opened
        time.sleep(1)
        process.send_signal(first)
        time.sleep(0.1)
        process.send_signal(second)
        check(ends_by_itself(process, 60), "%s then %s end Corvel by itself" % (first.name, second.name))
        check(process.returncode == 0, "%s then %s: exit status 0, not %s:\n%s"
              % (first.name, second.name, process.returncode, session.output()))
        with open(large, "rb") as f:
            check(f.read() == large_bytes, "%s then %s: the file itself is untouched" % (first.name, second.name))

        process = session.start()
        if answer_alerts(['^Backup of "Large.cv3"$'], process, 120):
            document = document_named(session, "Large.cv3")
            last = wait_for(lambda: (lambda r: r if r[0] == 0 and r[1] != "null" else None)(
                session.script("get", "%s/rows[-1]/topic" % document)), 60)
            check(last is not None and last[1] == '"kept through both signals"',
                  "%s then %s: the edit is back: %s" % (first.name, second.name, last))
    finally:
        session.close()


def gdb_noting(process, folder, noted, before=""):
    """gdb attached to PROCESS, running the commands BEFORE and printing a line naming each call of a function in
    NOTED ({function: line}): (gdb, its reader, the lines), or None when it did not get to watching."""
    commands = os.path.join(folder, "gdb-note-commands")
    with open(commands, "w") as f:
        f.write(GDB_QUIET + before)
        for function, line in noted.items():
            f.write("break %s\ncommands\nsilent\necho %s\\n\ncontinue\nend\n" % (function, line))
        f.write("echo watching\\n\ncontinue\n")
    # gdb runs "shell" through $SHELL; a CI machine's is often dash, whose kill knows only the POSIX spellings.
    gdb = subprocess.Popen(["gdb", "-batch", "-nx", "-p", str(process.pid), "-x", commands], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, env=dict(os.environ, SHELL="/bin/sh"))
    lines = []
    for line in gdb.stdout:
        if line.startswith("watching"):
            def note():
                for later in gdb.stdout:
                    lines.append(later.strip())
            reader = threading.Thread(target=note, daemon=True)
            reader.start()
            return gdb, reader, lines
    gdb.wait()
    return None


def signal_at_and_note(process, folder, how, at, noted):
    """gdb attached to PROCESS, which sends it HOW as the function AT first begins and prints a line naming each
    call of a function in NOTED ({function: line}) from then on: (gdb, its reader, the lines), or None when it did
    not get to watching."""
    return gdb_noting(process, folder, noted,
                      "handle %(signal)s nostop noprint pass\n"
                      "tbreak %(at)s\n"
                      "commands\nsilent\necho begun\\n\nshell kill -s %(name)s %(pid)d\ncontinue\nend\n"
                      % {"signal": how.name, "name": how.name[3:], "at": at, "pid": process.pid})


def a_signal_during_an_autosave(how):
    """The backup an autosave is writing when the signal comes is the one kept, written once."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "1"})
    try:
        saved, saved_bytes = saved_outline(session)
        process = session.start(saved)
        if not check(wait_for_window("Saved", process) is not None, "the outline's window opens:\n" + session.output()):
            return
        watching = signal_at_and_note(process, session.root, how, "CVDocument::performAutosave",
                                      {"CVAutosaveBackups::writeBackup": "backup written"})
        if not check(watching is not None, "gdb watches Corvel's autosave"):
            return
        gdb, reader, lines = watching
        # Its autosave runs out a second after the edit, and the signal comes as it begins.
        add_row(session, "Saved.cv3", "kept by the autosave")
        check(ends_by_itself(process, 60), "%s during an autosave ends Corvel by itself" % how.name)
        check(process.returncode == 0, "%s during an autosave: exit status 0, not %s:\n%s"
              % (how.name, process.returncode, session.output()))
        gdb.wait(60)
        reader.join(60)
        check("begun" in lines, "%s came as the autosave began: %s" % (how.name, lines))
        check(lines.count("backup written") == 1,
              "%s during an autosave: its backup is written once, not again by the ending: %s" % (how.name, lines))
        with open(saved, "rb") as f:
            check(f.read() == saved_bytes, "%s during an autosave: the file itself is untouched" % how.name)

        process = session.start()
        if answer_alerts(['^Backup of "Saved.cv3"$'], process, 60):
            document = document_named(session, "Saved.cv3")
            last = wait_for(lambda: (lambda r: r if r[0] == 0 and r[1] != "null" else None)(
                session.script("get", "%s/rows[-1]/topic" % document)), 60)
            check(last is not None and last[1] == '"kept by the autosave"',
                  "%s during an autosave: the edit is back: %s" % (how.name, last))
    finally:
        session.close()


def a_signal_while_the_print_preview_lays_out():
    """SIGTERM as the print preview begins to lay out a large outline ends Corvel before any page is drawn."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "3600"})
    try:
        opened = large_outline_opened_with_an_edit(session, 50000, "kept past the preview")
        if not opened:
            return
        large, large_bytes, process = opened
        watching = signal_at_and_note(process, session.root, signal.SIGTERM, "CVPrintingOutlineView::sizeToFit",
                                      {"CVPrintingOutlineView::printPagesToDevice": "pages drawn"})
        if not check(watching is not None, "gdb watches Corvel's print preview"):
            return
        gdb, reader, lines = watching
        press_in_active(wait_for_window("Large", process), "ctrl+p")
        check(ends_by_itself(process, 120), "SIGTERM during the print preview's layout ends Corvel by itself")
        check(process.returncode == 0, "SIGTERM during the print preview's layout: exit status 0, not %s:\n%s"
              % (process.returncode, session.output()))
        gdb.wait(60)
        reader.join(60)
        check("begun" in lines, "SIGTERM came as the preview's layout began: %s" % lines)
        check("pages drawn" not in lines, "Corvel ended between rows, before the preview drew its pages: %s" % lines)
        with open(large, "rb") as f:
            check(f.read() == large_bytes, "SIGTERM during the print preview: the file itself is untouched")

        process = session.start()
        if answer_alerts(['^Backup of "Large.cv3"$'], process, 120):
            document = document_named(session, "Large.cv3")
            last = wait_for(lambda: (lambda r: r if r[0] == 0 and r[1] != "null" else None)(
                session.script("get", "%s/rows[-1]/topic" % document)), 60)
            check(last is not None and last[1] == '"kept past the preview"',
                  "SIGTERM during the print preview: the edit is back: %s" % (last,))
    finally:
        session.close()


def a_signal_while_printing_to_a_pdf_file():
    """SIGTERM while a script prints a large outline into an existing PDF ends Corvel between pages and leaves
    that PDF as it was, not half drawn."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "3600"})
    client = None
    try:
        opened = large_outline_opened_with_an_edit(session, 5000, "kept past the print")
        if not opened:
            return
        large, large_bytes, process = opened
        report = os.path.join(session.root, "Report.pdf")
        report_bytes = b"%PDF-1.4\n% last week's report, whole\n%%EOF\n"
        with open(report, "wb") as f:
            f.write(report_bytes)
        watching = signal_at_and_note(process, session.root, signal.SIGTERM,
                                      "CVPrintingOutlineView::printPagesToDevice", {})
        if not check(watching is not None, "gdb watches Corvel's printing"):
            return
        gdb, reader, lines = watching
        client = subprocess.Popen([PROGRAM, "--script", "print", document_named(session, "Large.cv3"),
                                   json.dumps({"ToFile": report})], env=session.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True)
        check(ends_by_itself(process, 120), "SIGTERM while printing to a PDF ends Corvel by itself")
        check(process.returncode == 0, "SIGTERM while printing to a PDF: exit status 0, not %s:\n%s"
              % (process.returncode, session.output()))
        gdb.wait(60)
        reader.join(60)
        check("begun" in lines, "SIGTERM came as the pages began: %s" % lines)
        with open(report, "rb") as f:
            left = f.read()
        check(left == report_bytes, "SIGTERM while printing: the PDF it was to replace is as it was, not %d bytes "
              "ending %r" % (len(left), left[-40:]))
        beside = sorted(name for name in os.listdir(session.root) if "Report" in name or name.startswith(".Large"))
        check(beside == ["Report.pdf"], "SIGTERM while printing: nothing half drawn is left beside the PDF: %s"
              % beside)
        with open(large, "rb") as f:
            check(f.read() == large_bytes, "SIGTERM while printing: the outline's file is untouched")
    finally:
        if client and client.poll() is None:
            client.kill()
            client.wait()
        session.close()


# Save To in another format, chosen in the panel by keys as a person chooses it (Tab from the name to the
# format, its first letter): (signal, key, the file the export makes).
EXPORTS = [
    (signal.SIGTERM, "r", "Large.rtf"),
    (signal.SIGHUP, "o", "Large.opml"),
]


def a_signal_during_an_export(how, key, made):
    """A signal as Save To begins making a large outline's rows in another format ends Corvel between rows:
    the export is left unwritten, the edit kept for the next start."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "3600"})
    what = "%s during the export to %s" % (how.name, made)
    try:
        opened = large_outline_opened_with_an_edit(session, 50000, "kept past the export")
        if not opened:
            return
        large, large_bytes, process = opened
        watching = signal_at_and_note(process, session.root, how, "CVExporter::appendRepresentationForItems", {})
        if not check(watching is not None, "%s: gdb watches Corvel's exports" % what):
            return
        gdb, reader, lines = watching
        window = wait_for_window("Large", process)
        press_in_active(window, "ctrl+alt+s")
        panel = wait_for_window("^Save To$", process, 20)
        if not check(panel is not None, "%s: Save To shows its panel; windows: %s" % (what, window_titles())):
            return
        press_in_active(panel, "Tab Tab Tab %s Return" % key)
        check(wait_for(lambda: "begun" in lines or process.poll() is not None, 120),
              "%s: the export begins; windows: %s" % (what, window_titles()))
        check(ends_by_itself(process, 60), "%s ends Corvel by itself" % what)
        check(process.returncode == 0, "%s: exit status 0, not %s:\n%s" % (what, process.returncode, session.output()))
        gdb.wait(60)
        reader.join(60)
        check("begun" in lines, "%s: the signal came as the export began making rows: %s" % (what, lines))
        left = sorted(name for name in os.listdir(session.root) if name.startswith((".", "Large")))
        check(left == ["Large.cv3"], "%s: no export is left, made or half made: %s" % (what, left))
        with open(large, "rb") as f:
            check(f.read() == large_bytes, "%s: the outline's file is untouched" % what)

        process = session.start()
        if answer_alerts(['^Backup of "Large.cv3"$'], process, 120):
            document = document_named(session, "Large.cv3")
            last = wait_for(lambda: (lambda r: r if r[0] == 0 and r[1] != "null" else None)(
                session.script("get", "%s/rows[-1]/topic" % document)), 60)
            check(last is not None and last[1] == '"kept past the export"', "%s: the edit is back: %s" % (what, last))
    finally:
        session.close()


# A signal while a script command works through every row of a large outline:
# (signal, the command with {document} for the outline).
LONG_SCRIPT_COMMANDS = [
    (signal.SIGTERM, ["get", "{document}/rows/topic"]),
    (signal.SIGHUP, ["set", "{document}/rows/topic", '{"to": "renamed by the script"}']),
]


def a_signal_during_a_long_script_command(how, command):
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "3600", "NSScriptingDebugLogLevel": "1"})
    client = None
    try:
        opened = large_outline_opened_with_an_edit(session, 50000, "kept before the script")
        if not opened:
            return
        large, large_bytes, process = opened
        document = document_named(session, "Large.cv3")
        # Script commands close together are one undo step, and a command stopped by
        # an ending takes its whole step back: the edit's step closes first.
        time.sleep(2)
        arguments = [part.replace("{document}", document) for part in command]
        client = subprocess.Popen([PROGRAM, "--script"] + arguments, env=session.env, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        # Corvel logs each command as it begins it. The log is read through a file of
        # its own: seeking the one Corvel writes through moves where Corvel writes.
        begun = 'Script command "%s" to "%s"' % (command[0], arguments[1])

        def logged():
            with open(session.log.name) as f:
                return begun in f.read()
        deadline = time.time() + 60
        while not logged() and client.poll() is None and time.time() < deadline:
            time.sleep(0.01)
        if not check(logged() and client.poll() is None,
                     "%s: the command is under way (client status %s):\n%s"
                     % (command[0], client.poll(), session.output())):
            return
        process.send_signal(how)
        # How long the backup of 100,000 rows takes is no matter here: the
        # client tells whether Corvel waited for the command to finish.
        check(ends_by_itself(process, 60), "%s during %s ends Corvel by itself" % (how.name, command[0]))
        check(process.returncode == 0, "%s during %s: exit status 0, not %s:\n%s"
              % (how.name, command[0], process.returncode, session.output()))
        out, err = client.communicate(timeout=60)
        check((client.returncode, err.strip()) == (2, "Corvel ended before answering."),
              "%s: Corvel ended without finishing the command first: status %s %r %r"
              % (command[0], client.returncode, out[:100], err))
        with open(large, "rb") as f:
            check(f.read() == large_bytes, "%s during %s: the file itself is untouched" % (how.name, command[0]))

        process = session.start()
        if answer_alerts(['^Backup of "Large.cv3"$'], process, 120):
            document = document_named(session, "Large.cv3")
            last = wait_for(lambda: (lambda r: r if r[0] == 0 and r[1] != "null" else None)(
                session.script("get", "%s/rows[-1]/topic" % document)), 60)
            check(last is not None and last[1] == '"kept before the script"',
                  "%s during %s: the edit before it is back: %s" % (how.name, command[0], last))
    finally:
        if client and client.poll() is None:
            client.kill()
            client.wait()
        session.close()


def alert_labels(seconds=30):
    """The texts of Corvel's labels on the accessibility bus, once there are any."""
    import pyatspi
    from corvel_ui import descendants
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.time() + seconds
    while time.time() < deadline:
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == "Corvel 3":
                labels = [node.name for node in descendants(app) if node.getRole() == pyatspi.ROLE_LABEL]
                if labels:
                    return labels
        time.sleep(0.5)
    return []


def a_save_past_the_file_size_limit():
    """Corvel under a file size limit (ulimit -f) that Save would write past: the save fails and says so."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "3600"})
    try:
        # The alert's words are read as a screen reader reads them.
        session.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        saved, saved_bytes = saved_outline(session)
        limit = len(saved_bytes) + 2000
        session.log = open(os.path.join(session.root, "corvel-limited.log"), "w+")
        process = session.process = subprocess.Popen(
            [PROGRAM, saved], env=session.env, stdout=session.log, stderr=subprocess.STDOUT, cwd=session.root,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
        window = wait_for_window("Saved", process)
        if not check(window is not None, "the saved document's window opens:\n" + session.output()):
            return
        add_row(session, "Saved.cv3", "longer than the limit " * 200)
        press_in_active(window, "ctrl+s")
        # The save's error comes as an alert titled with the document's name.
        failed = wait_for_window("^Saved.cv3$", process, 30)
        check(process.poll() is None, "a save past the file size limit leaves Corvel running (status %s)"
              % process.poll())
        check(failed is not None, "the save says it failed; windows: %s" % window_titles())
        with open(saved, "rb") as f:
            check(f.read() == saved_bytes, "the file itself is as it was")
        if failed is not None:
            # Free space is not what stands in the way: the limit is.
            words = " ".join(" ".join(alert_labels()).split())
            check("or the file size limit set for you, allows" in words and "free space" not in words,
                  "the alert says what stands in the way: %r" % words)
            answer_alert("^Saved.cv3$", process)
            check(process.poll() is None and windows(r"Saved\.cv3\*"),
                  "the outline is still open with its edit: %s" % window_titles())
        process.send_signal(signal.SIGTERM)
        check(ends_by_itself(process) and process.returncode == 0,
              "SIGTERM ends it afterwards, status 0: %s\n%s" % (process.returncode, session.output()))
    finally:
        session.close()


def autosaves_failing_on_a_full_disk():
    """Backups on a full disk: each autosave fails, and one question says so, not one more per failure."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "1"})
    # The question's words are read as a screen reader reads them.
    session.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    data = session.env["XDG_DATA_HOME"]
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", data], capture_output=True, text=True)
    try:
        if not check(mounted.returncode == 0, "a small file system for the backups: %s" % mounted.stderr):
            return
        with open(os.path.join(data, "filler"), "wb") as f:
            try:
                while True:
                    f.write(b"x" * 65536)
                    f.flush()
            except OSError:
                pass
        saved, _ = saved_outline(session)
        process = session.start(saved)
        if not check(wait_for_window("Saved", process) is not None, "the saved outline opens:\n" + session.output()):
            return
        add_row(session, "Saved.cv3", "edit on a full disk")
        question = wait_for_window("^Corvel 3$", process, 30)
        if not check(question is not None, "the failed autosave asks; windows: %s" % window_titles()):
            return
        # A second-long interval: three more failures while the question is up.
        failures = lambda: session.output().count("cannot write")
        check(wait_for(lambda: failures() >= 4, 30), "autosave goes on failing: %d\n%s" % (failures(), session.output()))
        session_screenshot(session, "autosave-full-disk.png")
        check(windows("^Corvel 3$") == [question], "one question, however often it failed: %s" % windows("^Corvel 3$"))
        # The number is the system's for what stood in the way: no space left.
        words = " ".join(" ".join(alert_labels()).split())
        check("(code %d)" % errno.ENOSPC in words, "the question names the full disk's error: %r" % words)
        # Its default: Disable Autosaves; then nothing more is asked.
        answer_alert("^Corvel 3$", process)
        check(stays_up(process, 3) and not windows("^Corvel 3$"),
              "nothing is asked once autosaves are off: %s" % window_titles())
        check(process.poll() is None and windows(r"Saved\.cv3\*"), "the edit is still open: %s" % window_titles())
    finally:
        # Unmounted first, so the session's folder goes with it.
        session.stop(signal.SIGKILL)
        if mounted.returncode == 0:
            subprocess.run(["umount", data], capture_output=True)
        session.close()


def output_to_a_pipe_whose_reader_goes(session, arguments):
    """Corvel's output read by a program that then exits, as `corvel | head -1`'s head does."""
    read, write = os.pipe()
    process = subprocess.Popen([session.program] + arguments, env=session.env, stdout=write, stderr=write,
                               cwd=session.root)
    os.close(write)
    return process, lambda: os.close(read)


def output_to_a_terminal_then_closed(session, arguments):
    """Corvel started from a terminal (its controlling one) that is then closed: SIGHUP, and every later write fails."""
    master, slave = os.openpty()
    name = os.ttyname(slave)

    def own_terminal():
        os.setsid()
        fcntl.ioctl(os.open(name, os.O_RDWR), termios.TIOCSCTTY, 0)

    process = subprocess.Popen([session.program] + arguments, env=session.env, stdin=slave, stdout=slave,
                               stderr=slave, cwd=session.root, preexec_fn=own_terminal)
    os.close(slave)
    return process, lambda: os.close(master)


def the_output_reader_goes(start, what, hangs_up):
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "3600"})
    try:
        saved, saved_bytes = saved_outline(session)
        process, reader_goes = start(session, [saved])
        session.process = process
        window = wait_for_window("Saved", process)
        if not check(window is not None, "%s: the saved document's window opens" % what):
            return
        time.sleep(1)
        press_in_active(window, "Return k e p t Escape")
        document = document_named(session, "Saved.cv3")
        if not check(wait_for(lambda: '"kept"' in rows_of(session, document)) is not None,
                     "%s: the row typed is made: %s" % (what, rows_of(session, document))):
            return
        reader_goes()
        if not hangs_up:
            # A value the column cannot take: Corvel writes a warning to its output.
            session.script("set", '%s/rows[1]/cells["Cost"]/value' % document, '{"value": "not a number"}')
            check(process.poll() is None, "%s: a warning written after that does not end Corvel (status %s)"
                  % (what, process.returncode))
            process.send_signal(signal.SIGTERM)
        check(ends_by_itself(process), "%s: Corvel ends by itself" % what)
        check(process.returncode == 0, "%s: exit status 0, not %s" % (what, process.returncode))
        with open(saved, "rb") as f:
            check(f.read() == saved_bytes, "%s: the saved file itself is untouched" % what)

        process = session.start()
        if answer_alerts(['^Backup of "Saved.cv3"$'], process):
            document = document_named(session, "Saved.cv3")
            check('"kept"' in rows_of(session, document), "%s: the row typed is back: %s"
                  % (what, rows_of(session, document)))
    finally:
        session.close()


def edits_taken_back_are_not_offered_after_a_crash():
    """Edits autosaved, then undone back to the file, and an outline only looked at (a row
    expanded): a crash leaves nothing of them to offer."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "1"})
    try:
        paths = {}
        for name in ("Undone.cv3", "Kept.cv3", "Looked.cv3"):
            paths[name] = os.path.join(session.root, name)
            shutil.copy(FIXTURE, paths[name])
        process = session.start(paths["Undone.cv3"], paths["Kept.cv3"], paths["Looked.cv3"])
        for name in paths:
            check(wait_for_window(name.split(".")[0], process) is not None, "%s opens:\n%s" % (name, session.output()))
        untitled = new_untitled(session)
        for name in ("Undone.cv3", "Kept.cv3", "Untitled"):
            add_row(session, name, "%s edit" % name.split(".")[0].lower())
        # Right expands the collapsed second row: a change to the view alone.
        press_in_active(wait_for_window("Looked", process), "Down Right")
        check(wait_for(lambda: windows("^◇ Looked.cv3$"), 20), "a row expanded marks only the view; windows: %s"
              % window_titles())
        # Every autosave timer runs out.
        time.sleep(3)
        # Ctrl+Z takes the row back: both outlines are as they were opened.
        for title, window in (("^(◆ )?Undone.cv3$", wait_for_window("Undone", process)), ("^(◆ )?Untitled$", untitled)):
            press_in_active(window, "ctrl+z")
            check(wait_for(lambda: windows(title), 20), "Ctrl+Z leaves %s unedited; windows: %s" % (title, window_titles()))
        time.sleep(2)
        process.kill()
        process.wait()

        process = session.start()
        answer_alerts(['^Backup of "Kept.cv3"$'], process)
        for name in ("Undone", "Looked"):
            check(wait_for_window("^" + name, process) is not None, "%s.cv3 reopens; windows: %s" % (name, window_titles()))
        # An untitled outline's backup would be offered once the last session's outlines are open.
        check(wait_for(lambda: windows("^Backup of"), 8) is None, "nothing undone is offered: %s" % window_titles())
        check(process.poll() is None, "the start after the crash stays up:\n" + session.output())
        kept_rows = rows_of(session, document_named(session, "Kept.cv3"))
        check("kept edit" in kept_rows, "the edit not undone is back: %s" % kept_rows)
        undone_rows = rows_of(session, document_named(session, "Undone.cv3"))
        check("Write the yearly report" in undone_rows and "undone edit" not in undone_rows,
              "Undone.cv3 is as it was saved: %s" % undone_rows)
    finally:
        session.close()


def the_file_changed_under_a_backup(how, autosave, changed):
    """changed: False, "replaced" (a sync writes its version while the edit is unsaved), or "same stamp" (after
    the ending another program writes as many bytes in place and puts the file's time back, as cp -p or
    touch -r leave it: only the bytes tell, in a process that never read them), or "noted by an older Corvel"
    (a note without the bytes' digest cannot tell such a write: the file counts as changed)."""
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": autosave})
    what = "%s, file %s" % (how.name, changed or "unchanged")
    try:
        saved, _ = saved_outline(session)
        process = session.start(saved)
        if not check(wait_for_window("Saved", process) is not None, "%s: the outline opens:\n%s" % (what, session.output())):
            return
        add_row(session, "Saved.cv3", "my edit")
        theirs = open(saved, "rb").read()
        if changed == "replaced":
            theirs = theirs.replace(b"Write the yearly report", b"Their change")
            with open(saved + ".new", "wb") as f:
                f.write(theirs)
            os.replace(saved + ".new", saved)
        # The edit's undo group closes, and an autosave runs out.
        time.sleep(3)
        process.send_signal(how)
        process.wait(30)
        if changed == "noted by an older Corvel":
            # Its note of the file had the stamp alone, no digest of the bytes.
            notes = [os.path.join(d, f) for d, _, names in os.walk(session.root) for f in names if f.endswith(".base")]
            if not check(len(notes) == 1, "%s: one note beside the backup: %s" % (what, notes)):
                return
            with open(notes[0], "rb") as f:
                fields = f.read().split()
            with open(notes[0], "wb") as f:
                f.write(b" ".join(fields[:4]))
        if changed == "same stamp":
            before = os.stat(saved)
            theirs = theirs.replace(b"Write the yearly report", b"Write the weekly report")
            with open(saved, "r+b") as f:
                f.write(theirs)
            os.utime(saved, ns=(before.st_atime_ns, before.st_mtime_ns))
            after = os.stat(saved)
            check((after.st_ino, after.st_size, after.st_mtime_ns) == (before.st_ino, before.st_size, before.st_mtime_ns),
                  "%s: the file keeps its inode, size and time" % what)

        process = session.start()
        if not answer_alerts(['^Backup of "Saved.cv3"$'], process):
            return
        window = wait_for_window("Saved", process)
        check("my edit" in rows_of(session, document_named(session, "Saved.cv3")), "%s: the backup's edit is back" % what)
        press_in_active(window, "ctrl+s")
        question = wait_for_window("^Corvel 3$", process, 10 if changed else 4)
        if changed:
            check(question is not None, "%s: Save asks before writing over the other program's version; windows: %s"
                  % (what, window_titles()))
            if question:
                subprocess.run(["import", "-window", "root", os.path.join(
                    os.environ.get("CORVEL_SCREENSHOTS", session.root), "backup-%s.png" % what.replace(" ", "-"))],
                    capture_output=True)
                press_in_active(question, "Return")
                check(wait_for(lambda: question not in windows("^Corvel 3$"), 20), "%s: Return answers Cancel" % what)
            time.sleep(1)
            check(open(saved, "rb").read() == theirs, "%s: the other program's version stays" % what)
        else:
            check(question is None, "%s: Save asks nothing; windows: %s" % (what, window_titles()))
            check(wait_for(lambda: b"my edit" in open(saved, "rb").read(), 20), "%s: Save writes the edit" % what)
        check(stays_up(process, 1), "%s: Corvel goes on:\n%s" % (what, session.output()))
    finally:
        session.close()


# A quit taken back: (how, the outlines open, the keys, each question's title and answer in turn, the
# outline discarded). The review asks about the outlines in the order they opened.
QUITS_TAKEN_BACK = [
    ("the last window's close cancelled", ["Alpha.cv3"], "ctrl+w", [("^Corvel 3$", "Escape")], None),
    ("a reviewed quit, Don't Save then Cancel", ["Alpha.cv3", "Beta.cv3"], "ctrl+q",
     [("^Quit$", "Return"), ("^Corvel 3$", "shift+Tab space"), ("^Corvel 3$", "Escape")], "Alpha.cv3"),
]


def open_names(session):
    status, output = session.script("get", "documents/name")
    return sorted(json.loads(output)) if status == 0 else output


def a_quit_taken_back_leaves_corvel_as_before(how, names, keys, answers, discarded):
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "1"})
    try:
        paths = [os.path.join(session.root, name) for name in names + ["Gamma.cv3"]]
        for path in paths:
            shutil.copy(FIXTURE, path)
        process = session.start(*paths[:-1])
        for name in names:
            if not check(wait_for_window(name.split(".")[0], process) is not None,
                         "%s: %s opens:\n%s" % (how, name, session.output())):
                return
        # Only once all are open: documents are numbered front to back, and a window
        # opening between naming a document and editing it would take the edit.
        for name in names:
            add_row(session, name, "%s edit" % name.split(".")[0].lower())
        time.sleep(1)
        press_in_active(wait_for_window(names[-1].split(".")[0], process), keys)
        for title, answer in answers:
            question = wait_for_window(title, process, 20)
            if not check(question is not None, "%s: %s asks; windows: %s" % (how, keys, window_titles())):
                return
            press_in_active(question, answer)
            check(wait_for(lambda: question not in windows(title), 20), "%s: %s answers %s" % (how, answer, title))
        kept = sorted(name for name in names if name != discarded)
        check(process.poll() is None and open_names(session) == kept,
              "%s: Corvel goes on with %s: %s" % (how, kept, open_names(session)))
        # Another outline opened and edited afterwards, as from a file manager.
        subprocess.run([PROGRAM, paths[-1]], env=session.env, capture_output=True, timeout=60)
        check(wait_for_window("Gamma", process) is not None, "%s: Gamma.cv3 opens" % how)
        add_row(session, "Gamma.cv3", "gamma edit")
        # Its autosave runs out.
        time.sleep(3)
        process.kill()
        process.wait()

        process = session.start()
        answer_alerts(['^Backup of "%s"$' % name for name in kept + ["Gamma.cv3"]], process)
        expected = sorted(kept + ["Gamma.cv3"])
        check(wait_for(lambda: open_names(session) == expected, 20),
              "%s: the next start reopens %s, not %s: %s" % (how, expected, discarded, open_names(session)))
        check("gamma edit" in rows_of(session, document_named(session, "Gamma.cv3")),
              "%s: the edit of the outline opened later is back" % how)
        check(stays_up(process, 1), "%s: the next start stays up:\n%s" % (how, session.output()))
    finally:
        session.close()


def backups_in_store(session):
    """The backups (not their notes) in the session's autosave folder."""
    store = os.path.join(session.env["XDG_DATA_HOME"], "Corvel", "Corvel 3", "Autosave")
    return [name for name in (os.listdir(store) if os.path.isdir(store) else [])
            if not name.endswith((".path", ".base", ".lock"))]


# An outline in a folder reached through a link, its file deleted by another program while an
# autosaved edit is unsaved: (what the user does then, whether the next start offers the edit).
FILE_GONE_UNDER_A_LINK = [
    ("Corvel is killed", True),
    ("the outline is closed with Don't Save", False),
]


def file_gone_under_a_link(then, offered):
    session = new_session({"CVNewOutlineOnLaunch": "true", "CVReOpenOutlinesOnLaunch": "true", "CVAutosaveSeconds": "1"})
    try:
        real = os.path.join(session.root, "real")
        os.makedirs(real)
        os.symlink(real, os.path.join(session.root, "linked"))
        shutil.copy(FIXTURE, os.path.join(real, "Saved.cv3"))
        opened = os.path.join(session.root, "linked", "Saved.cv3")
        process = session.start(opened)
        window = wait_for_window("^Saved", process)
        if not check(window is not None, "%s: the outline opens:\n%s" % (then, session.output())):
            return
        add_row(session, "Saved.cv3", "edit of a file since gone")
        check(wait_for(lambda: backups_in_store(session), 20), "%s: the edit is autosaved while the file is there" % then)
        os.remove(os.path.join(real, "Saved.cv3"))
        if not offered:
            press_in_active(wait_for_window("^Saved", process), "ctrl+w")
            question = wait_for_window("^Corvel 3$", process, 20)
            if not check(question is not None, "%s: the close asks; windows: %s\n%s" % (then, window_titles(), session.output())):
                return
            press_in_active(question, "alt+d")  # Don't Save
            check(wait_for(lambda: not windows("^Saved"), 20), "%s: the window closes; windows: %s" % (then, window_titles()))
        process.kill()
        process.wait()
        if not offered:
            # The file is back (from the trash, a sync): the next start opens it.
            shutil.copy(FIXTURE, os.path.join(real, "Saved.cv3"))

        process = session.start(*([] if offered else [opened]))
        if offered:
            if answer_alerts(['^Backup of "Saved.cv3"$'], process):
                rows = rows_of(session, document_named(session, "Saved.cv3"))
                check("edit of a file since gone" in rows, "%s: the backup's edit is back: %s" % (then, rows))
            check(not windows("Error while loading"), "%s: nothing reports the reopen as failed" % then)
        else:
            check(wait_for_window("^Saved|^Backup of", process) is not None, "%s: a window opens:\n%s" % (then, session.output()))
            check(wait_for_window("^Saved", process) is not None and not windows("^Backup of"),
                  "%s: the discarded edit is not offered; windows: %s" % (then, window_titles()))
        check(stays_up(process, 1), "%s: the start after stays up:\n%s" % (then, session.output()))
    finally:
        session.close()


def windows_of(process, name):
    """Visible windows of that process whose title matches name."""
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(process.pid), "--name", name],
                           capture_output=True, text=True)
    return [w for w in found.stdout.split() if w]


def two_corvels_keep_each_others_backups():
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "1"})
    second = None
    try:
        shared = os.path.join(session.root, "Shared.cv3")
        shutil.copy(FIXTURE, shared)
        first = session.start(shared)
        if not check(wait_for_window("Shared", first) is not None, "the first Corvel opens:\n" + session.output()):
            return
        new_untitled(session)
        add_row(session, "Shared.cv3", "first edit")
        add_row(session, "Untitled", "first untitled edit")
        # Both autosaves run out.
        time.sleep(3)

        # The same user in another session: no bus reaches the first, so this one runs alone.
        env = dict(session.env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(session.root, "no-bus"))
        log = open(os.path.join(session.root, "second.log"), "w+")
        second = subprocess.Popen([PROGRAM, shared], env=env, stdout=log, stderr=subprocess.STDOUT, cwd=session.root)
        window = wait_for(lambda: windows_of(second, "^Shared.cv3$") or windows_of(second, "^Backup of"), 40)
        check(wait_for(lambda: windows_of(second, "^Backup of"), 6) is None,
              "the second Corvel offers none of the first's backups; windows: %s" % window_titles())
        window = windows_of(second, "^Shared.cv3$")
        if not check(window, "the second Corvel opens the outline; windows: %s" % window_titles()):
            return
        # An edit by keys in the second: a row after the first, named, and its autosave runs out.
        press_in_active(window[0], "Down Return")
        subprocess.run(["xdotool", "type", "--delay", "50", "second edit"], capture_output=True)
        subprocess.run(["xdotool", "key", "Return"], capture_output=True)
        time.sleep(4)
        subprocess.run(["import", "-window", "root", os.path.join(os.environ.get("CORVEL_SCREENSHOTS", session.root),
                                                                  "two-corvels.png")], capture_output=True)
        check(wait_for(lambda: windows_of(second, r"^Shared.cv3\*$"), 10), "the second Corvel's outline is edited")
        check(not windows_of(second, "^Corvel 3$"), "the second Corvel's autosave asks nothing; windows: %s" % window_titles())
        for process in (first, second):
            process.kill()
            process.wait()

        # The first's backups, and the second's edits kept as an untitled outline's.
        process = session.start()
        if not answer_alerts(['^Backup of "Shared.cv3"$'] + ["^Backup of an Untitled Document$"] * 2, process):
            return
        check(wait_for(lambda: "first edit" in rows_of(session, document_named(session, "Shared.cv3")), 20),
              "the first Corvel's edit is back: %s" % rows_of(session, document_named(session, "Shared.cv3")))
        untitled = lambda: " ".join(rows_of(session, "documents[%d]" % (i + 1)) for i in range(len(open_names(session))))
        check(wait_for(lambda: "first untitled edit" in untitled() and "second edit" in untitled(), 20),
              "the first Corvel's untitled edit and the second's edit are back: %s" % untitled())
        check(stays_up(process, 1), "the start after both crashed stays up:\n" + session.output())
    finally:
        if second and second.poll() is None:
            second.kill()
            second.wait()
        session.close()


def reverted_edits_are_not_offered_after_a_logout():
    session = new_session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                           "CVAutosaveSeconds": "3600"})

    def logout(what):
        session.process.send_signal(signal.SIGTERM)
        time.sleep(0.1)
        session.process.send_signal(signal.SIGHUP)
        check(ends_by_itself(session.process) and session.process.returncode == 0,
              "a logout %s ends Corvel by itself, status 0: %s\n%s" % (what, session.process.returncode, session.output()))
    try:
        saved, saved_bytes = saved_outline(session)
        process = session.start(saved)
        if not check(wait_for_window("Saved", process) is not None, "the saved outline opens:\n" + session.output()):
            return
        check(new_untitled(session) is not None, "the untitled window opens")
        add_row(session, "Saved.cv3", "edit to revert")
        add_row(session, "Untitled", "edit to keep")
        logout("with edits")
        process = session.start()
        answer_alerts(['^Backup of "Saved.cv3"$', "^Backup of an Untitled Document$"], process)
        window = wait_for_window("^(◆ )?Saved", process)
        if not check(window is not None, "the saved outline is back; windows: %s" % window_titles()):
            return
        # File > Revert to Saved: the fourth item up from the menu's first.
        press_in_active(window, "alt+f Up Up Up Up Return")
        question = wait_for_window("^Corvel 3$", process, 20)
        if not check(question is not None, "Revert to Saved asks; windows: %s" % window_titles()):
            return
        press_in_active(question, "Return")
        check(wait_for(lambda: "edit to revert" not in rows_of(session, document_named(session, "Saved.cv3")), 20),
              "the revert takes the edit back: %s" % rows_of(session, document_named(session, "Saved.cv3")))
        logout("after the revert")
        with open(saved, "rb") as f:
            check(f.read() == saved_bytes, "the saved file itself is untouched")

        process = session.start()
        answer_alerts(["^Backup of an Untitled Document$"], process)
        check(wait_for_window("Saved", process) is not None, "the saved outline reopens")
        check(stays_up(process, 3), "the start after the revert stays up:\n" + session.output())
        check(not windows('^Backup of "Saved.cv3"$'), "the reverted edits are not offered: %s" % window_titles())
        check("edit to revert" not in rows_of(session, document_named(session, "Saved.cv3")),
              "the reverted edit stays reverted")
        check("edit to keep" in rows_of(session, document_named(session, "Untitled")),
              "the other outline's edit is back: %s" % rows_of(session, document_named(session, "Untitled")))
    finally:
        session.close()


def main():
    parts = {
        "first-start": a_first_start_ends_on_a_signal,
        "coming-up": lambda: [a_signal_as_corvel_comes_up(how) for how in (signal.SIGTERM, signal.SIGHUP)],
        "signals": lambda: [a_signal_ends_corvel_and_keeps_the_edits(how)
                            for how in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGUSR1,
                                        signal.SIGUSR2, signal.SIGXCPU)],
        "display": the_x_server_goes_away_under_every_storage_form,
        "save": lambda: [save_never_overwrites_another_programs_change(how)
                         for how in ("changed", "replaced", "deleted")] + [save_as_onto_its_own_changed_file()],
        "same-stamp": save_after_a_change_under_the_same_stamp,
        "changed-while-asked": lambda: [changed_again_while_asked(first) for first in ("deleted", "changed")],
        "save-over-link": lambda: [save_anyway_over_a_link(*case) for case in ((False,), (True,), (False, True))],
        "changed-while-saving": lambda: [save_never_overwrites_a_change_made_while_it_saves(how, form)
                                         for form in ("flat", "package") for how in ("changed", "replaced", "deleted")],
        "changed-while-exporting": lambda: [save_never_overwrites_a_change_made_while_it_saves(how, "flat", True)
                                            for how in ("changed", "replaced", "deleted")]
        + [save_after_exporting_onto_its_own_file()],
        "typing": lambda: [a_signal_keeps_what_is_being_typed(*case) for case in BEING_TYPED],
        "second-signal": lambda: [a_second_signal_waits_for_the_ending(*pair)
                                  for pair in ((signal.SIGTERM, signal.SIGHUP), (signal.SIGINT, signal.SIGINT))],
        "during-autosave": lambda: [a_signal_during_an_autosave(how) for how in (signal.SIGTERM, signal.SIGHUP)],
        "print-preview": a_signal_while_the_print_preview_lays_out,
        "print-to-file": a_signal_while_printing_to_a_pdf_file,
        "during-export": lambda: [a_signal_during_an_export(*case) for case in EXPORTS],
        "long-script": lambda: [a_signal_during_a_long_script_command(*case) for case in LONG_SCRIPT_COMMANDS],
        "undone": edits_taken_back_are_not_offered_after_a_crash,
        "changed-under-backup": lambda: [the_file_changed_under_a_backup(*case) for case in (
            (signal.SIGTERM, "3600", "replaced"), (signal.SIGKILL, "1", "replaced"), (signal.SIGTERM, "3600", False),
            (signal.SIGTERM, "3600", "same stamp"), (signal.SIGTERM, "3600", "noted by an older Corvel"))],
        "quit-taken-back": lambda: [a_quit_taken_back_leaves_corvel_as_before(*case) for case in QUITS_TAKEN_BACK],
        "two-corvels": two_corvels_keep_each_others_backups,
        "reverted": reverted_edits_are_not_offered_after_a_logout,
        "gone-under-link": lambda: [file_gone_under_a_link(*case) for case in FILE_GONE_UNDER_A_LINK],
        "reader-gone": lambda: [the_output_reader_goes(*case) for case in (
            (output_to_a_pipe_whose_reader_goes, "output to a pipe whose reader has gone", False),
            (output_to_a_terminal_then_closed, "output to a terminal then closed", True))],
        "panel-up": lambda: [a_signal_while_a_panel_is_up(*case) for case in PANELS_UP],
        "huge-folder": lambda: [a_signal_while_a_panel_lists_a_huge_folder(*case) for case in (
            (signal.SIGTERM, "ctrl+o", "^Open$"), (signal.SIGHUP, "ctrl+shift+s", "^Save As$"))],
        # Last: once, a 50,000-row outline's first script after this part went
        # unanswered for a minute in the sanitized build (not yet understood).
        "file-size-limit": a_save_past_the_file_size_limit,
        "backups-disk-full": autosaves_failing_on_a_full_disk,
    }
    return run_parts(parts, ("xdotool", "gdbus", "Xvfb", "openbox", "xprop", "import", "gdb"))


if __name__ == "__main__":
    sys.exit(main())
