#!/usr/bin/env python3
"""Another program's outline named at launch (OPML, tab-indented text, a word
processor's RTF) shows its first rows before the rest are made, ends as the
outline a whole read makes, and nothing a person does at once meets part of it.

Usage: foreign_file_at_launch.py PROGRAM CVFIXTURE
Runs PROGRAM (the corvel executable) on the display and session bus this
script runs in (xvfb-run and dbus-run-session), under a window manager of
its own, on files CVFIXTURE writes, with real X key events:
  - the first rows are painted before all rows are read (the application's
    own trace), and Select All typed the moment the window shows selects
    every row the whole outline shows;
  - a text's or RTF's columns are fitted to all its rows only after that
    first paint (the first screen fits its own rows), OPML's before it (its
    parsed values give every width at no extra walk);
  - once all are read, every row (its topic and expansion) is the one the
    same file gives when opened later, read whole, in the same process.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from corvel_ui import (check, corvel_script, finish, missing_tool, output_of, press, private_user,
                       start_window_manager, stop, wait_for, window_titles, windows, write_settings)

PROGRAM = os.path.abspath(sys.argv[1])
CVFIXTURE = os.path.abspath(sys.argv[2])
ROWS = 20000


def seconds_in_trace(log, what):
    found = re.search(r"corvel: %s \(.*\): ([0-9.]+) s after" % what, output_of(log))
    return float(found.group(1)) if found else None


def trace_line(log, what):
    """The index of the trace's first line saying `what`, or None."""
    for index, line in enumerate(output_of(log).splitlines()):
        if line.startswith("corvel: %s (" % what):
            return index
    return None


def script(env, *arguments):
    status, output = corvel_script(PROGRAM, env, *arguments)
    return json.loads(output) if status == 0 else "error %d: %s" % (status, output)


def document_index(env, name):
    names = script(env, "get", "documents/name")
    return names.index(name) + 1 if isinstance(names, list) and name in names else None


def rows_of(env, index):
    """Every row's topic and expansion, depth first."""
    return (script(env, "get", "documents[%d]/allRows/topic" % index),
            script(env, "get", "documents[%d]/allRows/isExpanded" % index))


def opened_at_launch(work, kind, flag, name, expected_selected, fitted_after_paint):
    fixture = os.path.join(work, "big." + kind)
    subprocess.run([CVFIXTURE, str(ROWS), fixture, flag], check=True, stdout=subprocess.DEVNULL)
    root = tempfile.mkdtemp(prefix="corvel-foreign-")
    env = private_user(root)
    env["CORVEL_TRACE_FIRST_ROWS"] = "1"
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    write_settings(env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "999.0", "CVReOpenOutlinesOnLaunch": "false",
                                            "CVNewOutlineOnLaunch": "true"})
    log = open(os.path.join(root, "corvel.log"), "w+")
    process = subprocess.Popen([PROGRAM, fixture], env=env, stdout=log, stderr=subprocess.STDOUT, cwd=root)
    try:
        title = r"^(\u25c7 )?%s" % re.escape(name)
        deadline = time.time() + 120
        while time.time() < deadline and process.poll() is None and not windows(title):
            time.sleep(0.02)
        check(bool(windows(title)), "%s: the window shows; windows: %s\n%s" % (kind, window_titles(), output_of(log)))
        press("ctrl+a")
        check(wait_for(lambda: seconds_in_trace(log, "all rows read") is not None, 120),
              "%s: the trace says all rows are read:\n%s" % (kind, output_of(log)))
        painted, read = seconds_in_trace(log, "first rows painted"), seconds_in_trace(log, "all rows read")
        check(painted is not None and read is not None and painted < read,
              "%s: the first rows are painted (%s s) before all rows are read (%s s)" % (kind, painted, read))
        painted_at, fitted_at = trace_line(log, "first rows painted"), trace_line(log, "columns fitted to all rows")
        check(painted_at is not None and fitted_at is not None and (fitted_at > painted_at) == fitted_after_paint,
              "%s: the columns are fitted to all rows %s the first rows are painted:\n%s" % (
                  kind, "after" if fitted_after_paint else "before", output_of(log)))
        index = document_index(env, name)
        check(index is not None, "%s: the document is open: %s" % (kind, script(env, "get", "documents/name")))
        count = script(env, "count", "documents[%d]/allRows" % index)
        check(count == ROWS, "%s: all %d rows are read: %s" % (kind, ROWS, count))
        shown = expected_selected(env, index)
        check(isinstance(shown, int) and 0 < shown < ROWS * 2, "%s: rows shown: %s" % (kind, shown))
        selected = wait_for(lambda: (lambda n: n if isinstance(n, int) and n >= shown else None)(
            script(env, "count", "documents[%d]/selectedRows" % index)), 20)
        check(selected == shown, "%s: Select All typed at once selects every shown row, %s: %s" % (kind, shown, selected))
        early = rows_of(env, index)
        # The same file under another name, opened now: read whole.
        later = os.path.join(work, "later." + kind)
        shutil.copyfile(fixture, later)
        status, output = corvel_script(PROGRAM, env, "open", "", json.dumps({"direct": [later]}))
        check(status == 0, "%s: the copy opens: %s" % (kind, output))
        other = wait_for(lambda: document_index(env, name.replace("big", "later")), 60)
        check(other is not None, "%s: the copy is open: %s" % (kind, script(env, "get", "documents/name")))
        whole = rows_of(env, other)
        check(isinstance(whole[0], list) and len(whole[0]) == ROWS and early == whole,
              "%s: the rows once all are read are those of a whole read (%s rows against %s)" % (
                  kind, len(early[0]) if isinstance(early[0], list) else early[0],
                  len(whole[0]) if isinstance(whole[0], list) else whole[0]))
        check(process.poll() is None, "%s: Corvel is still running:\n%s" % (kind, output_of(log)))
    finally:
        stop(process)
        shutil.rmtree(root, ignore_errors=True)


def shown_rows(env, index):
    """Rows whose every parent is expanded, from the rows' levels and expansion."""
    levels = script(env, "get", "documents[%d]/allRows/scriptLevel" % index)
    expanded = script(env, "get", "documents[%d]/allRows/isExpanded" % index)
    if not isinstance(levels, list) or not isinstance(expanded, list) or not levels:
        return "no rows: %s %s" % (str(levels)[:200], str(expanded)[:200])
    top = min(levels)
    opens, shown = [], 0
    for level, open_ in zip(levels, expanded):
        depth = level - top
        shows = depth == 0 or (depth <= len(opens) and opens[depth - 1])
        del opens[depth:]
        opens.append(shows and open_)
        shown += shows
    return shown


def main():
    if missing_tool("xdotool", "openbox"):
        return 1
    work = tempfile.mkdtemp(prefix="corvel-foreign-fixture-")
    manager = start_window_manager()
    try:
        # A text from elsewhere opens with every row shown.
        opened_at_launch(work, "txt", "--text", "big", lambda env, index: ROWS, True)
        # So does a word processor's RTF, a paragraph a row.
        opened_at_launch(work, "rtf", "--rtf", "big", lambda env, index: ROWS, True)
        # OPML shows what its head's expansion state expands: Select All selects the rows a person sees.
        opened_at_launch(work, "opml", "--opml", "big.opml", shown_rows, False)
    finally:
        manager.terminate()
        manager.wait()
        shutil.rmtree(work, ignore_errors=True)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
