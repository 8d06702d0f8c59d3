#!/usr/bin/env python3
"""Corvel started as a person starts it, and stopped as a session stops it.

Usage: launch_and_recovery.py PROGRAM FIXTURE
Runs PROGRAM (the corvel executable) as separate processes on the display
and session bus this script runs in (xvfb-run and dbus-run-session), each
time with settings and data of its own, and checks:
  - a start whose reopen list names a file that is gone reports it once,
    keeps a window up and never exits; the next start says nothing; Return
    held down on that report does not type into the new outline;
  - with no new outline wanted and nothing to reopen, the Open panel comes,
    and cancelling it still leaves a window;
  - after edits of an untitled and of a saved document, SIGTERM and
    (separately) SIGKILL end the process, and the next start offers both
    backups and restores what they hold;
  - a signal that comes while a reopened outline's backup question is up
    ends Corvel, and the next start reopens that outline and offers its
    backup again, also after another program wrote the file meanwhile;
  - a backup declined with Use Last Saved is not offered again, also after
    a crash that comes before the outline is closed;
  - an outline read from another program's list (List.txt, so named
    "List" and untitled) comes back after SIGKILL or SIGTERM named "List",
    with its edit, still untitled: Ctrl+S asks where to save it;
  - such a list's outline, back from its backup after SIGKILL or SIGTERM,
    exported (Save To, by keys under a window manager) back into its file
    writes the list in its own layout, as the session that read it would;
    when another program changed the file since it was read, the export
    asks first and Cancel leaves the other program's version;
  - such a list's row renamed, restored after SIGKILL and exported back into
    the list keeps its own line's indent; exported before the SIGKILL too,
    the export after asks nothing about another program, which never wrote it;
  - so too a word processor's RTF document: exported back into itself as
    RTF after SIGKILL, the export asks before laying it out as rows, and
    Cancel writes nothing;
  - an outline whose file another program moved away while it had unsaved
    edits comes back from its backup at the next start, under the file's
    name, and Save puts the file back;
  - when the X server goes away under it, the process ends without a
    crash, keeping the edit in its backup for the next start, also after
    an autosave earlier in the session.
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import time

import corvel_process
from corvel_process import (answer_alert, document_named, hold_key_in, press_in, private_x_server, rows_of, stays_up,
                            wait_for_window)
from corvel_ui import check, finish, start_window_manager, wait_for, window_titles, windows

PROGRAM = os.path.abspath(sys.argv[1])
FIXTURE = os.path.abspath(sys.argv[2])


def Session(settings):
    return corvel_process.Session(PROGRAM, settings)


def start_with_a_missing_reopen_entry():
    gone = "/nonexistent-corvel-test/Gone.cv3"
    session = Session({"CVDocumentsToOpenOnLaunch": gone, "CVNewOutlineOnLaunch": "true",
                       "CVReOpenOutlinesOnLaunch": "true"})
    try:
        process = session.start()
        # Answered as a person may: Return held down past the key's repeat
        # delay. Its repeats must not go on into the outline that opens next.
        alert = wait_for_window("Error while loading", process)
        if check(alert is not None, "the failed reopen is reported"):
            hold_key_in(alert, "Return", 1.5)
        check(wait_for_window("^Untitled$", process) is not None,
              "an unedited untitled window follows the failed reopen; shown: %r" % window_titles())
        check(stays_up(process), "the process stays up after the failed reopen:\n" + session.output())
        check(session.stop() == 0, "SIGTERM ends it cleanly")

        process = session.start()
        # Under a loaded CI machine a sanitized start has taken over 40 s.
        check(wait_for_window("^Untitled", process, seconds=120) is not None,
              "the next start opens a window; shown: %r\n%s" % (window_titles(), session.output()))
        check(not windows("Error while loading"), "the next start does not report the same file again")
        check(stays_up(process), "the next start stays up:\n" + session.output())

        # A second `corvel FILE` hands the file to this one; when it cannot
        # be opened, the second process says so and fails at once.
        began = time.time()
        second = subprocess.run([PROGRAM, os.path.join(session.root, "Missing.cv3")], env=session.env,
                                capture_output=True, text=True, timeout=60)
        check(second.returncode != 0, "a file the running Corvel cannot open fails the second process")
        check("Missing.cv3" in second.stderr, "the second process names the file: %r" % second.stderr)
        check(time.time() - began < 15, "the second process does not wait on the first one's alert")
        # The alert's window is named after the file; its text says what happened.
        answer_alert("^Missing.cv3$", process)
        check(process.poll() is None, "the running Corvel goes on")
    finally:
        session.close()


def start_without_a_new_outline():
    session = Session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true"})
    try:
        process = session.start()
        panel = wait_for_window("^Open", process)
        if check(panel is not None, "the Open panel comes when no new outline is wanted"):
            press_in(panel, "Escape")
        check(wait_for_window("^Untitled", process) is not None, "a window is up after the panel is cancelled")
        check(stays_up(process), "the process stays up:\n" + session.output())
    finally:
        session.close()


def kill_after_edits_and_recover(how):
    # SIGKILL leaves what autosave wrote; SIGTERM comes before any autosave
    # ran, so only the process's own handling can keep the edits.
    autosave = "1" if how == signal.SIGKILL else "3600"
    session = Session({"CVNewOutlineOnLaunch": "true", "CVReOpenOutlinesOnLaunch": "true", "CVAutosaveSeconds": autosave})
    try:
        saved = os.path.join(session.root, "Saved.cv3")
        shutil.copy(FIXTURE, saved) if os.path.isfile(FIXTURE) else shutil.copytree(FIXTURE, saved)
        process = session.start(saved)
        check(wait_for_window("Saved", process) is not None, "the saved document's window opens:\n" + session.output())
        # File > New, as a launcher's "New Outline" action sends it.
        new = subprocess.run(["gdbus", "call", "--session", "--dest", "com.varngroup.Corvel", "--object-path",
                              "/com/varngroup/Corvel", "--method", "org.freedesktop.Application.ActivateAction",
                              "newDocument:", "[]", "{}"], env=session.env, capture_output=True, text=True, timeout=60)
        check(new.returncode == 0, "a new untitled document: " + new.stderr)
        # The title may carry the mark of a change to the view alone.
        check(wait_for_window("^((\u25c6|\u25c7) )?Untitled", process) is not None,
              "the untitled window opens; windows: %s\n%s" % (window_titles(), session.output()))
        for name, topic in (("Untitled", "untitled edit"), ("Saved.cv3", "saved edit")):
            made = session.script("make", "", '{"new": "row", "at": {"location": "end", "of": "%s/children"}, '
                                  '"withProperties": {"topic": "%s"}}' % (document_named(session, name), topic))
            check(made[0] == 0, "a row made in %s: %s" % (name, made[1]))
        # The edits close their undo group (and, for SIGKILL, the autosave timer runs out).
        time.sleep(4)
        session.stop(how)
        check(process.returncode is not None, "the process ended on %s" % how.name)

        process = session.start()
        # The saved file's backup first (it reopens), then the untitled one's.
        answer_alert('^Backup of "Saved.cv3"$', process)
        answer_alert("^Backup of an Untitled Document$", process)
        check(wait_for_window("Untitled", process) is not None,
              "the untitled document is back; windows: %s" % window_titles())
        # Window names match without case, so the closing alert can answer for the window:
        # the document itself is waited for.
        deadline = time.time() + 30
        status, names = session.script("get", "documents/name")
        while "Untitled" not in str(names) and time.time() < deadline:
            time.sleep(0.5)
            status, names = session.script("get", "documents/name")
        saved_rows = rows_of(session, document_named(session, "Saved.cv3"))
        untitled_rows = rows_of(session, document_named(session, "Untitled"))
        check("saved edit" in saved_rows, "%s: the saved document's edit is back: %s (%s)" % (how.name, saved_rows, names))
        check("untitled edit" in untitled_rows, "%s: the untitled document's edit is back: %s (%s)\n%s"
              % (how.name, untitled_rows, names, session.output()))
        check(stays_up(process, 1), "the recovering start stays up:\n" + session.output())
    finally:
        session.close()


def saved_document_with_an_edit(session, topic):
    """Corvel started on a copy of the fixture, "Saved.cv3", given a row it has not saved: the copy's path."""
    saved = os.path.join(session.root, "Saved.cv3")
    shutil.copy(FIXTURE, saved) if os.path.isfile(FIXTURE) else shutil.copytree(FIXTURE, saved)
    process = session.start(saved)
    check(wait_for_window("Saved", process) is not None, "the saved document's window opens:\n" + session.output())
    made = session.script("make", "", '{"new": "row", "at": {"location": "end", "of": "%s/children"}, '
                          '"withProperties": {"topic": "%s"}}' % (document_named(session, "Saved.cv3"), topic))
    check(made[0] == 0, "a row made: %s" % made[1])
    # The edit's undo group closes.
    time.sleep(2)
    return saved


def a_signal_at_the_backup_question():
    session = Session({"CVNewOutlineOnLaunch": "true", "CVReOpenOutlinesOnLaunch": "true", "CVAutosaveSeconds": "3600"})
    try:
        saved = saved_document_with_an_edit(session, "kept edit")
        session.stop(signal.SIGTERM)

        # The session ends while the person is still reading the question.
        process = session.start()
        check(wait_for_window('^Backup of "Saved.cv3"$', process) is not None,
              "the backup is offered; windows: %s\n%s" % (window_titles(), session.output()))
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(30)
        except subprocess.TimeoutExpired:
            pass
        check(process.poll() == 0, "SIGTERM at the question ends Corvel: %s\n%s" % (process.poll(), session.output()))
        if process.poll() is None:
            process.kill()
            process.wait()

        # Meanwhile another program (a sync) writes the file: the edits the
        # backup holds are still the user's, newer file or not.
        time.sleep(1.1)
        os.remove(saved) if os.path.isfile(saved) else shutil.rmtree(saved)
        shutil.copy(FIXTURE, saved) if os.path.isfile(FIXTURE) else shutil.copytree(FIXTURE, saved)
        process = session.start()
        if answer_alert('^Backup of "Saved.cv3"$', process):
            rows = rows_of(session, document_named(session, "Saved.cv3"))
            check("kept edit" in rows, "the backup's edit is back: %s" % (rows,))
        check(stays_up(process, 1), "the start after stays up:\n" + session.output())
    finally:
        session.close()


def a_declined_backup_is_not_offered_again():
    session = Session({"CVNewOutlineOnLaunch": "true", "CVReOpenOutlinesOnLaunch": "true", "CVAutosaveSeconds": "3600"})
    try:
        saved = saved_document_with_an_edit(session, "declined edit")
        session.stop(signal.SIGTERM)

        process = session.start(saved)
        answer_alert('^Backup of "Saved.cv3"$', process, key="alt+l")  # Use Last Saved
        check(wait_for_window("Saved", process) is not None, "the last saved version opens:\n" + session.output())
        rows = rows_of(session, document_named(session, "Saved.cv3"))
        check("declined edit" not in rows, "the declined backup's edit stays out: %s" % (rows,))
        # Corvel dies before the outline is ever closed.
        session.stop(signal.SIGKILL)

        # The question comes while the file is read, before its window shows.
        process = session.start(saved)
        check(wait_for_window("^Saved|^Backup of", process) is not None, "a window opens:\n" + session.output())
        check(wait_for_window("^Saved", process) is not None and not windows("^Backup of"),
              "the declined backup is not offered again; windows: %s" % window_titles())
        check(stays_up(process, 1), "the start after stays up:\n" + session.output())
    finally:
        session.close()


def an_imported_list_comes_back_under_its_name(how):
    autosave = "1" if how == signal.SIGKILL else "3600"
    session = Session({"CVNewOutlineOnLaunch": "true", "CVReOpenOutlinesOnLaunch": "true", "CVAutosaveSeconds": autosave})
    try:
        listed = os.path.join(session.root, "List.txt")
        with open(listed, "w") as f:
            f.write("alpha\n\tbeta\ngamma\n")
        process = session.start(listed)
        check(wait_for_window("^List", process) is not None, "the list opens:\n" + session.output())
        made = session.script("make", "", '{"new": "row", "at": {"location": "end", "of": "%s/children"}, '
                              '"withProperties": {"topic": "imported edit"}}' % document_named(session, "List"))
        check(made[0] == 0, "a row made in List: %s" % made[1])
        # The edit's undo group closes (and, for SIGKILL, the autosave timer runs out).
        time.sleep(4)
        session.stop(how)

        process = session.start()
        answer_alert("^Backup of an Untitled Document$", process)
        # The title may carry the mark of a change to the view alone.
        window = wait_for_window("^((\u25c6|\u25c7) )?List\\*", process)
        check(window is not None, "%s: the restored list is named List and edited; windows: %s\n%s"
              % (how.name, window_titles(), session.output()))
        status, names = session.script("get", "documents/name")
        check('"List"' in names, "%s: the document is named List: %s" % (how.name, names))
        rows = rows_of(session, document_named(session, "List"))
        check("imported edit" in rows, "%s: the edit is back: %s" % (how.name, rows))
        if window:
            # Still untitled: Save asks where, not over List.txt.
            press_in(window, "ctrl+s")
            panel = wait_for_window("^Save$", process)
            check(panel is not None, "%s: Save asks where; windows: %s" % (how.name, window_titles()))
            if panel:
                press_in(panel, "Escape")
        with open(listed) as f:
            check(f.read() == "alpha\n\tbeta\ngamma\n", "%s: List.txt is as it was" % how.name)
        check(stays_up(process, 1), "the recovering start stays up:\n" + session.output())
    finally:
        session.close()


def key_repeat(on):
    """The X server's key repeat: off while keys only answer panels and alerts. On a loaded
    machine a key's release can come after the repeat delay, and the repeats then reach the
    outline once the alert is gone, as rows a person never typed."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    display = x11.XOpenDisplay(None)
    if not check(display, "the X server is reached to set its key repeat"):
        return
    (x11.XAutoRepeatOn if on else x11.XAutoRepeatOff)(ctypes.c_void_p(display))
    x11.XCloseDisplay(ctypes.c_void_p(display))


def save_to_by_keys(window, process):
    """Save To, the panel's offer (the file read, as text), Replace: the window left when the panel goes."""
    press_in(window, "ctrl+alt+s")
    panel = wait_for_window("^Save To$", process, 20)
    if not check(panel is not None, "Save To opens its panel; windows: %s" % window_titles()):
        return None
    time.sleep(1)
    press_in(panel, "Return")
    replace = wait_for_window("^Corvel 3$", process, 20)
    if not check(replace is not None, "the panel asks before replacing the file; windows: %s" % window_titles()):
        return None
    time.sleep(1)
    press_in(replace, "Return")
    return replace


def restored_with_a_row_made(session, path, name, topic, how, what, after_the_end=None):
    """The other program's file at PATH opened as the untitled outline NAME, a row TOPIC made in it, Corvel
    ended by HOW (AFTER_THE_END run then) and started again, its backup taken: (process, window), or None."""
    process = session.start(path)
    check(wait_for_window("^" + name, process, 90) is not None, "%s opens:\n%s" % (name, session.output()))
    made = session.script("make", "", '{"new": "row", "at": {"location": "end", "of": "%s/children"}, '
                          '"withProperties": {"topic": "%s"}}' % (document_named(session, name), topic))
    check(made[0] == 0, "a row made in %s: %s" % (name, made[1]))
    time.sleep(4)
    session.stop(how)
    if after_the_end:
        after_the_end()

    process = session.start()
    answer_alert("^Backup of an Untitled Document$", process)
    window = wait_for_window("^((\u25c6|\u25c7) )?%s\\*" % name, process)
    if not check(window is not None, "%s: the restored %s is open; windows: %s\n%s"
                 % (what, name, window_titles(), session.output())):
        return None
    return process, window


def cancel_the_question_after(replace, what, about):
    """The export's question of its own after the panel's Replace, taken back with Cancel."""
    asked = wait_for(lambda: [w for w in windows("^Corvel 3$") if w != replace], 20)
    check(asked, "%s: the export asks %s; windows: %s" % (what, about, window_titles()))
    if asked:
        time.sleep(1)
        press_in(asked[0], "Escape")
    check(wait_for(lambda: not windows("^Corvel 3$"), 20), "%s: Cancel leaves no alert behind: %s"
          % (what, window_titles()))
    time.sleep(1)


def a_restored_list_exported_back_into_its_file(how, changed_elsewhere):
    autosave = "1" if how == signal.SIGKILL else "3600"
    session = Session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true", "CVAutosaveSeconds": autosave,
                       "CVLastExportedType": "NSStringPboardType"})
    manager = start_window_manager()
    key_repeat(False)
    what = "%s%s" % (how.name, ", file changed elsewhere" if changed_elsewhere else "")
    try:
        listed = os.path.join(session.root, "List.txt")
        # Spaces for indents, a marker on every line, spaces ending a line: not Corvel's own text.
        original = b"- alpha  \n    - beta\n- gamma\n"
        with open(listed, "wb") as f:
            f.write(original)
        other = b"- alpha\n- written by another program\n"

        def change_it():
            with open(listed, "wb") as f:
                f.write(other)
        restored = restored_with_a_row_made(session, listed, "List", "imported edit", how, what,
                                            change_it if changed_elsewhere else None)
        if not restored:
            return
        process, window = restored
        before = os.stat(listed).st_mtime_ns
        replace = save_to_by_keys(window, process)
        if changed_elsewhere:
            cancel_the_question_after(replace, what, "about the other program's change")
            with open(listed, "rb") as f:
                kept = f.read()
            check(kept == other, "%s: the other program's List.txt stays: %r" % (what, kept))
        else:
            check(wait_for(lambda: os.stat(listed).st_mtime_ns != before, 30), "%s: the export writes List.txt" % what)
            time.sleep(1)
            with open(listed, "rb") as f:
                saved = f.read()
            check(saved == b"- alpha  \n    - beta\n- gamma\n- imported edit\n",
                  "%s: List.txt stays that list, with the edit in its layout: %r" % (what, saved))
        check(stays_up(process, 1), "the recovering start stays up:\n" + session.output())
    finally:
        key_repeat(True)
        manager.terminate()
        manager.wait()
        session.close()


# A list whose rows are not all indented alike (a tab among space indents), its row "delta" renamed.
OWN_INDENTS = b"- alpha\n    - beta\n- gamma\n\t- delta\n"
OWN_INDENTS_EDITED = b"- alpha\n    - beta\n- gamma\n\t- delta edited\n"


def untitled_backup_written(session):
    """Whether the untitled outline's backup is in the store."""
    for root, _, files in os.walk(session.root):
        for index in (f for f in files if f.endswith(".path")):
            with open(os.path.join(root, index), encoding="utf-8", errors="replace") as f:
                if "/untitled/" in f.read() and os.path.exists(os.path.join(root, index[:-len(".path")])):
                    return True
    return False


def a_restored_list_keeps_its_lines_after_an_export(exported_first):
    """EXPORTED_FIRST: Save To back into List.txt before SIGKILL, and again after; else only after."""
    session = Session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true", "CVAutosaveSeconds": "1",
                       "CVLastExportedType": "NSStringPboardType"})
    manager = start_window_manager()
    key_repeat(False)
    what = "exported before SIGKILL" if exported_first else "SIGKILL"
    try:
        listed = os.path.join(session.root, "List.txt")
        with open(listed, "wb") as f:
            f.write(OWN_INDENTS)
        process = session.start(listed)
        window = wait_for_window("^List", process, 90)
        if not check(window is not None, "%s: List opens:\n%s" % (what, session.output())):
            return
        document = document_named(session, "List")
        status, output = session.script("set", "%s/rows[2]/rows[1]/topic" % document, '{"to": "delta edited"}')
        renamed = session.script("get", "%s/rows[2]/rows/topic" % document)[1]
        check(status == 0 and "delta edited" in renamed, "%s: the row is renamed: %s %s" % (what, output, renamed))
        # The autosave timer runs out: a backup holds the edit.
        if not check(wait_for(lambda: untitled_backup_written(session), 30), "%s: the backup is written" % what):
            return
        if exported_first:
            before = os.stat(listed).st_mtime_ns
            save_to_by_keys(window, process)
            check(wait_for(lambda: os.stat(listed).st_mtime_ns != before, 30), "%s: the export writes List.txt" % what)
            time.sleep(1)
            with open(listed, "rb") as f:
                written = f.read()
            check(written == OWN_INDENTS_EDITED, "%s: the first export keeps the row's own line: %r" % (what, written))
        # Before any other backup: nothing was edited since.
        session.stop(signal.SIGKILL)

        process = session.start()
        answer_alert("^Backup of an Untitled Document$", process)
        window = wait_for_window("^((\u25c6|\u25c7) )?List\\*", process)
        if not check(window is not None, "%s: the restored List is open; windows: %s\n%s"
                     % (what, window_titles(), session.output())):
            return
        before = os.stat(listed).st_mtime_ns
        replace = save_to_by_keys(window, process)
        # Only Corvel wrote the file: no question about another program's change.
        check(wait_for(lambda: os.stat(listed).st_mtime_ns != before, 30),
              "%s: the export after the restart writes List.txt unasked; windows: %s"
              % (what, window_titles()))
        asked = [w for w in windows("^Corvel 3$") if w != replace]
        check(not asked, "%s: no question about another program comes; windows: %s" % (what, window_titles()))
        for w in asked:
            press_in(w, "Escape")
        time.sleep(1)
        with open(listed, "rb") as f:
            written = f.read()
        check(written == OWN_INDENTS_EDITED,
              "%s: the restored list's renamed row keeps its own line's indent: %r" % (what, written))
        check(stays_up(process, 1), "the recovering start stays up:\n" + session.output())
    finally:
        key_repeat(True)
        manager.terminate()
        manager.wait()
        session.close()


WRITER_RTF = (b"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\n"
              b"{\\info{\\creator Writer}}\\paperw11906\\paperh16838\\margl1134\\margr1134\n"
              b"\\pard\\plain \\f0\\fs24 Groceries\\par\n"
              b"\\pard\\plain \\li709\\f0\\fs24 {\\b Bread}\\par\n}\n")


def a_restored_document_from_a_word_processor_exported_into_itself():
    session = Session({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true", "CVAutosaveSeconds": "1",
                       "CVLastExportedType": "CVRTFPboardType"})
    manager = start_window_manager()
    key_repeat(False)
    try:
        path = os.path.join(session.root, "Shopping.rtf")
        with open(path, "wb") as f:
            f.write(WRITER_RTF)
        restored = restored_with_a_row_made(session, path, "Shopping", "Milk", signal.SIGKILL, "SIGKILL")
        if not restored:
            return
        process, window = restored
        replace = save_to_by_keys(window, process)
        cancel_the_question_after(replace, "SIGKILL", "before laying the word processor's document out as rows")
        with open(path, "rb") as f:
            check(f.read() == WRITER_RTF, "after Cancel Shopping.rtf keeps every byte")
        check(stays_up(process, 1), "the recovering start stays up:\n" + session.output())
    finally:
        key_repeat(True)
        manager.terminate()
        manager.wait()
        session.close()


def file_gone_with_unsaved_edits():
    # Another program (a sync, a file manager) moves the file away while it
    # has unsaved edits, and the session ends: the next start has only the
    # backup to go by. It is offered, and saving puts the outline back.
    session = Session({"CVNewOutlineOnLaunch": "true", "CVReOpenOutlinesOnLaunch": "true", "CVAutosaveSeconds": "3600"})
    try:
        saved = saved_document_with_an_edit(session, "edit of a file since gone")
        os.rename(saved, saved + ".moved")
        session.stop(signal.SIGTERM)

        process = session.start()
        if answer_alert('^Backup of "Saved.cv3"$', process):
            rows = rows_of(session, document_named(session, "Saved.cv3"))
            check("edit of a file since gone" in rows, "the backup's edit is back under the file's name: %s" % (rows,))
            window = wait_for_window(r"Saved\.cv3\*", process)
            check(window is not None, "the window shows the outline unsaved; windows: %s" % window_titles())
            if window:
                # Saved where it was (the question at the start said the file was gone).
                press_in(window, "ctrl+s")
                check(wait_for_window(r"^Saved\.cv3$", process) is not None, "saved; windows: %s" % window_titles())
                with open(saved, "rb") as f:
                    check(b"edit of a file since gone" in f.read(), "the file is back with the edit")
        check(not windows("Error while loading"), "nothing reports the reopen as failed")
        check(stays_up(process, 1), "the start after stays up:\n" + session.output())
    finally:
        session.close()


def x_server_goes_away(autosaved_first):
    # The X connection breaking ends the process from inside the event loop
    # (Qt calls exit()): the edit goes to the backup, nothing crashes on the
    # way out, and the next start offers the backup. When an autosave ran
    # before, what writing a backup first made during the session is still
    # whole when the exit writes the next one.
    session = Session({"CVNewOutlineOnLaunch": "true", "CVReOpenOutlinesOnLaunch": "true",
                       "CVAutosaveSeconds": "1" if autosaved_first else "3600"})
    ours = os.environ.get("DISPLAY")
    server = None
    try:
        saved = os.path.join(session.root, "Saved.cv3")
        shutil.copy(FIXTURE, saved) if os.path.isfile(FIXTURE) else shutil.copytree(FIXTURE, saved)
        server, display = private_x_server()
        os.environ["DISPLAY"] = session.env["DISPLAY"] = display
        process = session.start(saved)
        check(wait_for_window("Saved", process) is not None, "the window opens on the private display:\n" + session.output())
        edits = ["edit before the autosave", "edit before the X server went"] if autosaved_first else [
            "edit before the X server went"]
        for edit in edits:
            made = session.script("make", "", '{"new": "row", "at": {"location": "end", "of": "%s/children"}, '
                                  '"withProperties": {"topic": "%s"}}' % (document_named(session, "Saved.cv3"), edit))
            check(made[0] == 0, "a row made: %s" % made[1])
            # The edit's undo group closes (and, autosaving, the autosave runs).
            time.sleep(4 if autosaved_first else 2)
        server.terminate()
        server.wait(30)
        try:
            process.wait(60)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        output = session.output()
        check("X11 connection broke" in output, "the process saw the X connection break:\n" + output)
        check(process.returncode is not None and process.returncode >= 0 and "Sanitizer" not in output
              and "Segmentation" not in output, "it ends without crashing (%s):\n%s" % (process.returncode, output))
        os.environ["DISPLAY"] = session.env["DISPLAY"] = ours
        process = session.start()
        answer_alert('^Backup of "Saved.cv3"$', process)
        rows = rows_of(session, document_named(session, "Saved.cv3"))
        for edit in edits:
            check(edit in rows, "%r is back: %s" % (edit, rows))
        check(stays_up(process, 1), "the next start stays up:\n" + session.output())
    finally:
        if ours is not None:
            os.environ["DISPLAY"] = ours
        if server and server.poll() is None:
            server.kill()
            server.wait()
        session.close()


def main():
    for tool in ("xdotool", "gdbus", "openbox"):
        if not shutil.which(tool):
            print("FAIL:", tool, "is not installed")
            return 1
    start_with_a_missing_reopen_entry()
    start_without_a_new_outline()
    kill_after_edits_and_recover(signal.SIGTERM)
    kill_after_edits_and_recover(signal.SIGKILL)
    a_signal_at_the_backup_question()
    a_declined_backup_is_not_offered_again()
    an_imported_list_comes_back_under_its_name(signal.SIGKILL)
    an_imported_list_comes_back_under_its_name(signal.SIGTERM)
    for how, changed_elsewhere in ((signal.SIGKILL, False), (signal.SIGTERM, False), (signal.SIGKILL, True),
                                   (signal.SIGTERM, True)):
        a_restored_list_exported_back_into_its_file(how, changed_elsewhere)
    a_restored_document_from_a_word_processor_exported_into_itself()
    for exported_first in (False, True):
        a_restored_list_keeps_its_lines_after_an_export(exported_first)
    file_gone_with_unsaved_edits()
    if shutil.which("Xvfb"):
        x_server_goes_away(autosaved_first=False)
        x_server_goes_away(autosaved_first=True)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
