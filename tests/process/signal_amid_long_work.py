#!/usr/bin/env python3
"""A signal that reaches Corvel while it holds or works through a large outline.

Usage: signal_amid_long_work.py PROGRAM FIXTURE [PART...]
Runs PROGRAM (the corvel executable) under a window manager on the display
and session bus this script runs in (xvfb-run and dbus-run-session), each
time with settings and data of its own, and checks:
  - SIGTERM and SIGHUP as a Replace All begins through every row of an
    outline of 100,000 rows end Corvel before it replaces anything more,
    status 0, and the next start offers the outline as it was before the
    Replace All: the edit made before it is back, no row replaced;
  - SIGTERM and SIGHUP as the rows begin to be kept sorted by the outline
    column, a sort order a script gives it, end Corvel before the rows are
    sorted, status 0, and the next start offers the outline as it was before:
    the edit made before it is back, every row in its place, no sort order;
  - SIGTERM and SIGHUP to Corvel holding an edited outline of 100,000 rows
    end it, status 0, with the backup's bytes written to disk as they are
    made (made whole in memory first, they kept a logout waiting seconds
    longer), and the next start offers every row back with the edit;
  - SIGTERM and SIGHUP between two rows of a script command that sets,
    deletes or duplicates every row, twenty done, end Corvel before
    the next, status 0, and the next start offers the outline as it was
    before the command: the edit made before it is back, no row changed;
  - SIGTERM and SIGHUP as the rows are sorted again after an edit under
    Keep Sorted end Corvel, status 0, and the next start offers the
    outline with its rows sorted, the edit kept (left unsorted, nothing
    sorted them);
Nothing here is skipped: a missing tool fails the test. PARTs (ending,
replace-all, keep-sorted, sorted-again, script-commands) run only those.
"""
import json
import signal
import subprocess
import sys

import session_end
from session_end import (answer_alerts, ends_by_itself, gdb_noting, large_outline_opened_with_an_edit,
                         new_session, signal_at_and_note)
from corvel_process import document_named
from corvel_ui import check, run_parts, wait_for

PROGRAM = session_end.PROGRAM
ROWS = 100000
# Reopened at the next start, the backup offered; no autosave but the ending's own.
SETTINGS = {"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true", "CVAutosaveSeconds": "3600"}


def topics_after_restart(session, what, fewest=ROWS + 1):
    """The next start's offer of Large.cv3's backup taken: its rows' topics (at least FEWEST), or None."""
    process = session.start()
    # Taking the backup reads 100,000 rows before the alert goes: a second
    # Return sent meanwhile would reach the outline and add a row.
    if not answer_alerts(['^Backup of "Large.cv3"$'], process, 120, patience=90):
        return None
    document = document_named(session, "Large.cv3")
    got = wait_for(lambda: (lambda r: r if r[0] == 0 and r[1] != "null" and len(json.loads(r[1])) >= fewest else None)(
        session.script("get", "%s/rows/topic" % document)), 120)
    if not check(got is not None, "%s: the outline offered back is read: %s" % (what, got)):
        return None
    return json.loads(got[1])


def noting_calls(process, folder, noted):
    """gdb attached to PROCESS, printing a line naming each call of a function in NOTED ({function: line}), the
    ending's signals passed on: (gdb, its reader, the lines), or None when it did not get to watching."""
    return gdb_noting(process, folder, noted, "handle SIGTERM SIGHUP nostop noprint pass\n")


def a_signal_ends_a_large_edited_outline(how):
    """The ending writes the backup's bytes to disk as it makes them, and the next start offers every row."""
    what = "%s holding 100,000 edited rows" % how.name
    session = new_session(SETTINGS)
    try:
        opened = large_outline_opened_with_an_edit(session, ROWS, "kept at the ending")
        if not opened:
            return
        large, large_bytes, process = opened
        watching = noting_calls(process, session.root, {
            "CVController::applicationWillEndSession": "ending",
            "CVXMLExporter::writeFlatFileAsMade": "written as made",
            "CVXMLExporter::xmlOfGatheredItems": "made whole in memory",
        })
        if not check(watching is not None, "%s: gdb watches Corvel" % what):
            return
        gdb, reader, lines = watching
        process.send_signal(how)
        check(ends_by_itself(process, 120), "%s ends Corvel by itself" % what)
        check(process.returncode == 0, "%s: exit status 0, not %s:\n%s" % (what, process.returncode, session.output()))
        gdb.wait(60)
        reader.join(60)
        after = lines[lines.index("ending"):] if "ending" in lines else []
        check(after and "written as made" in after and "made whole in memory" not in after,
              "%s: the backup's bytes go to disk as they are made, never whole in memory first: %s" % (what, lines))
        with open(large, "rb") as f:
            check(f.read() == large_bytes, "%s: the file itself is untouched" % what)

        topics = topics_after_restart(session, what)
        if topics is None:
            return
        check(topics[-1] == "kept at the ending"
              and sum(1 for topic in topics if topic == "Write the yearly report") == ROWS + 1,
              "%s: every row is back with the edit: %d rows, the last %r" % (what, len(topics), topics[-1]))
    finally:
        session.close()


def ended_as_a_command_begins(session, process, how, what, function, command, large, large_bytes):
    """gdb sends HOW as FUNCTION begins, run by a script client's COMMAND: Corvel ends by itself, status 0,
    before answering it, and leaves the file itself untouched. False when gdb did not get to watching."""
    return ended_during_a_command(session, process, how, what, signal_at_and_note(process, session.root, how, function,
                                                                                  {}), command, large, large_bytes)


def ended_during_a_command(session, process, how, what, watching, command, large, large_bytes):
    """The same, gdb WATCHING as it sends HOW (printing "begun" then)."""
    if not check(watching is not None, "%s: gdb watches Corvel" % what):
        return False
    gdb, reader, lines = watching
    client = subprocess.Popen([PROGRAM, "--script"] + command, env=session.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        check(ends_by_itself(process, 120), "%s ends Corvel by itself" % what)
        check(process.returncode == 0, "%s: exit status 0, not %s:\n%s" % (what, process.returncode, session.output()))
        gdb.wait(60)
        reader.join(60)
        check("begun" in lines, "%s: the signal came as the command began: %s" % (what, lines))
        out, err = client.communicate(timeout=60)
        check((client.returncode, err.strip()) == (2, "Corvel ended before answering."),
              "%s: Corvel ended without answering the command: status %s %r %r"
              % (what, client.returncode, out[:100], err))
    finally:
        if client.poll() is None:
            client.kill()
            client.wait()
    with open(large, "rb") as f:
        check(f.read() == large_bytes, "%s: the file itself is untouched" % what)
    return True


def a_signal_as_replace_all_begins(how):
    """The signal comes as Replace All begins: Corvel ends before it has replaced every row, and keeps the
    outline as it was before the command, not half of it."""
    what = "%s during Replace All" % how.name
    session = new_session(SETTINGS)
    try:
        opened = large_outline_opened_with_an_edit(session, ROWS, "kept before the replace")
        if not opened:
            return
        large, large_bytes, process = opened
        if not ended_as_a_command_begins(session, process, how, what, "CVOutlineFind::replaceAllOfPattern",
                                         ["replace", document_named(session, "Large.cv3"),
                                          json.dumps({"Find": "yearly", "Replace": "monthly"})], large, large_bytes):
            return

        topics = topics_after_restart(session, what)
        if topics is None:
            return
        check(topics[-1] == "kept before the replace", "%s: the edit before it is back: %r" % (what, topics[-1]))
        replaced = sum(1 for topic in topics if "monthly" in topic)
        check(replaced == 0 and sum(1 for topic in topics if "yearly" in topic) > ROWS,
              "%s: the outline offered back is the one before Replace All, not %d rows of %d replaced"
              % (what, replaced, len(topics)))
    finally:
        session.close()


def a_signal_as_keep_sorted_begins(how):
    """The signal comes as the rows begin to be sorted under the outline column's new sort order: Corvel ends
    before it has sorted them, and keeps the outline as it was before the change, order and rows."""
    what = "%s as Keep Sorted begins" % how.name
    session = new_session(SETTINGS)
    try:
        opened = large_outline_opened_with_an_edit(session, ROWS, "kept before the sort")
        if not opened:
            return
        large, large_bytes, process = opened
        document = document_named(session, "Large.cv3")
        column = '%s/columns["Task"]/sortOrder' % document
        before = session.script("get", "%s/rows/topic" % document)
        if not check(before[0] == 0 and session.script("get", column) == (0, '"CVno"'),
                     "%s: the rows and the outline column's sort order are read: %s %s"
                     % (what, before[1][:100], session.script("get", column))):
            return
        before = json.loads(before[1])
        # Sorted, the edit goes first among the rows it follows now.
        check(before[-1] == "kept before the sort" and sorted(before, key=str.lower) != before,
              "%s: sorting would move rows: the last %r" % (what, before[-1]))
        if not ended_as_a_command_begins(session, process, how, what, "CVItemSorter::sortChildrenInRange",
                                         ["set", column, json.dumps({"to": "CVs1"})], large, large_bytes):
            return

        topics = topics_after_restart(session, what)
        if topics is None:
            return
        moved = sum(1 for was, now in zip(before, topics) if was != now)
        check(topics == before, "%s: the outline offered back is the one before the sort, not %d of %d rows moved, "
              "the last %r" % (what, moved, len(topics), topics[-1]))
        order = session.script("get", column)
        check(order == (0, '"CVno"'), "%s: the outline column keeps no sort order: %s" % (what, order))
    finally:
        session.close()


def a_signal_as_rows_are_sorted_again_after_an_edit(how):
    """Keep Sorted on, an edit moves a row, and the signal comes as the rows begin to be sorted again: Corvel ends,
    the rows still as they were, and the next start offers the outline with its rows sorted, as Keep Sorted
    promises, the edit kept."""
    what = "%s as the rows are sorted again after an edit" % how.name
    session = new_session(SETTINGS)
    try:
        opened = large_outline_opened_with_an_edit(session, ROWS, "kept before the sort")
        if not opened:
            return
        large, large_bytes, process = opened
        document = document_named(session, "Large.cv3")
        column = '%s/columns["Task"]/sortOrder' % document
        top = "%s/children/topic" % document
        kept_sorted = session.script("set", column, json.dumps({"to": "CVs1"}))
        sorted_rows = session.script("get", top)
        if not check(kept_sorted[0] == 0 and sorted_rows[0] == 0, "%s: the rows are kept sorted: %s %s"
                     % (what, kept_sorted, sorted_rows[1][:100])):
            return
        sorted_rows = json.loads(sorted_rows[1])
        watching = signal_at_and_note(process, session.root, how, "CVItemSorter::sortChildrenInRange", {})
        if not check(watching is not None, "%s: gdb watches Corvel" % what):
            return
        gdb, reader, lines = watching
        # The last row goes first when sorted.
        edited = session.script("set", "%s/children[-1]/topic" % document, json.dumps({"to": "Aardvark first"}))
        check(ends_by_itself(process, 120), "%s ends Corvel by itself" % what)
        check(process.returncode == 0, "%s: exit status 0, not %s:\n%s" % (what, process.returncode, session.output()))
        gdb.wait(60)
        reader.join(60)
        check("begun" in lines, "%s: the signal came as the sort began: %s %s" % (what, lines, edited))
        with open(large, "rb") as f:
            check(f.read() == large_bytes, "%s: the file itself is untouched" % what)

        process = session.start()
        if not check(answer_alerts(['^Backup of "Large.cv3"$'], process, 120, patience=90),
                     "%s: the backup is offered" % what):
            return
        document = document_named(session, "Large.cv3")
        got = wait_for(lambda: (lambda r: r if r[0] == 0 and r[1] != "null" else None)(
            session.script("get", "%s/children/topic" % document)), 120)
        if not check(got is not None, "%s: the outline offered back is read: %s" % (what, got)):
            return
        topics = json.loads(got[1])
        check(topics == ["Aardvark first"] + sorted_rows[:-1],
              "%s: the rows offered back are sorted, the edit kept: the first %r, the last %r, %d rows"
              % (what, topics[:2], topics[-1], len(topics)))
        order = session.script("get", '%s/columns["Task"]/sortOrder' % document)
        check(order == (0, '"CVs1"'), "%s: the outline column keeps its sort order: %s" % (what, order))
    finally:
        session.close()


# Script commands that change every top row, and the function called as each row's change begins (a set finds
# its rows' topics first, between objects too).
SCRIPT_COMMANDS = [
    ("set", ["set", "{document}/children/topic", json.dumps({"to": "renamed by the script"})], "CVCell::setText"),
    ("delete", ["delete", "{document}/children"], "CVScriptEvaluator::betweenObjects"),
    ("duplicate", ["duplicate", "{document}/children"], "CVScriptEvaluator::betweenObjects"),
]
# Objects the command has changed when the signal comes.
CHANGED_BEFORE_THE_SIGNAL = 20


def a_signal_between_the_objects_of_a_script_command(how, name, command, each_row):
    """The signal comes between two rows of a script command that changes every row, a few hundred changed: Corvel
    ends before the next, and keeps the outline as it was before the command, none of the rows it had changed."""
    what = "%s amid a script's %s of every row" % (how.name, name)
    session = new_session(SETTINGS)
    try:
        opened = large_outline_opened_with_an_edit(session, ROWS, "kept before the script")
        if not opened:
            return
        large, large_bytes, process = opened
        document = document_named(session, "Large.cv3")
        before = session.script("get", "%s/rows/topic" % document)
        if not check(before[0] == 0, "%s: the rows are read: %s" % (what, before[1][:100])):
            return
        before = json.loads(before[1])
        watching = gdb_noting(process, session.root, {},
                              "handle %(signal)s nostop noprint pass\n"
                              "break %(each_row)s\n"
                              "ignore $bpnum %(ignored)d\n"
                              "commands\nsilent\necho begun\\n\nshell kill -s %(name)s %(pid)d\ndelete\ncontinue\nend\n"
                              % {"signal": how.name, "name": how.name[3:], "pid": process.pid,
                                 "ignored": CHANGED_BEFORE_THE_SIGNAL, "each_row": each_row})
        arguments = [part.replace("{document}", document) for part in command]
        if not ended_during_a_command(session, process, how, what, watching, arguments, large, large_bytes):
            return

        topics = topics_after_restart(session, what, 1)
        if topics is None:
            return
        changed = sum(1 for was, now in zip(before, topics) if was != now)
        check(topics == before, "%s: the outline offered back is the one before the command, not %d rows of %d "
              "changed (%d before), the last %r" % (what, changed, len(topics), len(before), topics[-1]))
    finally:
        session.close()


def main():
    parts = {
        "ending": lambda: [a_signal_ends_a_large_edited_outline(how) for how in (signal.SIGTERM, signal.SIGHUP)],
        "replace-all": lambda: [a_signal_as_replace_all_begins(how) for how in (signal.SIGTERM, signal.SIGHUP)],
        "keep-sorted": lambda: [a_signal_as_keep_sorted_begins(how) for how in (signal.SIGTERM, signal.SIGHUP)],
        "sorted-again": lambda: [a_signal_as_rows_are_sorted_again_after_an_edit(how)
                                 for how in (signal.SIGTERM, signal.SIGHUP)],
        "script-commands": lambda: [a_signal_between_the_objects_of_a_script_command(how, *case)
                                    for how, case in zip((signal.SIGTERM, signal.SIGHUP, signal.SIGTERM),
                                                         SCRIPT_COMMANDS)],
    }
    return run_parts(parts, ("xdotool", "gdbus", "Xvfb", "openbox", "xprop", "gdb"))


if __name__ == "__main__":
    sys.exit(main())
