#!/usr/bin/env python3
"""A large outline opened while Corvel runs (the Open panel, a file manager's
second `corvel FILE`) or reopened at launch from the last session shows its
first rows before the rest are read, as one named at launch does, and a
signal while it is parsed ahead or while the rest are read ends Corvel at
once, keeping another outline's edit for the next start.

Usage: large_file_opened_later.py PROGRAM CVFIXTURE
Runs PROGRAM (the corvel executable) on the display and session bus this
script runs in (xvfb-run and dbus-run-session), under a window manager of its
own, over an untitled outline, on files CVFIXTURE writes (OPML, tab-indented
text, Corvel's own), with real X keys in the Open panel and real signals:
  - the file's first rows are painted before all its rows are read (the
    application's own trace), and then every row is read;
  - SIGTERM, SIGHUP or SIGINT sent the moment those first rows are painted,
    or the moment its parse ahead starts, ends Corvel, status 0, before all
    its rows are read (and before its window shows, when sent during the
    parse); the file is as it was, nothing of it is kept as a backup, and the
    next start offers the row typed into the untitled outline, or reopens
    the file when the last session left it open.
"""
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from corvel_process import answer_alert
from corvel_ui import (check, corvel_script, finish, missing_tool, output_of, press, private_user,
                       start_window_manager, stop, type_text, wait_for, window_titles, windows, write_settings)

PROGRAM = os.path.abspath(sys.argv[1])
CVFIXTURE = os.path.abspath(sys.argv[2])
ROWS = 40000
# The fixture's kind: its file, cvfixture's flag, the document's name.
KINDS = {"opml": ("big.opml", ["--opml"], "big.opml"),
         "text": ("big.txt", ["--text"], "big"),
         "native": ("big.cv3", [], "big.cv3")}


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def painted_at(log, name):
    """Where in the trace the document's window first painted rows, else None."""
    found = re.search(r"corvel: first rows painted \([0-9]+ rows from line [0-9]+, (\u25c7 )?%s(\[\*\])?\)"
                      % re.escape(name), output_of(log))
    return found.start() if found else None


def trace_line_at(log, what, name):
    """Where the trace first says `corvel: what (name...)`, else None."""
    found = re.search(r"corvel: %s \((\u25c7 )?%s(\[\*\])?\)" % (re.escape(what), re.escape(name)), output_of(log))
    return found.start() if found else None


def read_at(log, name):
    """Where in the trace all the document's rows were read, else None."""
    found = re.search(r"corvel: all rows read \(%s\)" % re.escape(name), output_of(log))
    return found.start() if found else None


class Corvel:
    """Corvel over an untitled outline, with settings and data of its own."""

    def __init__(self, root, reopen=None):
        """With reopen, the last session left that file open and nothing else."""
        self.root = root
        self.second = None
        self.env = private_user(root)
        self.env["CORVEL_TRACE_FIRST_ROWS"] = "1"
        self.env["ASAN_OPTIONS"] = "detect_leaks=0"
        settings = {"CVHighestBundleVersionRun": "999.0", "CVNewOutlineOnLaunch": "true",
                    "CVReOpenOutlinesOnLaunch": "false", "CVAutosaveSeconds": "3600"}
        if reopen:
            settings.update({"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true",
                             "CVDocumentsToOpenOnLaunch": reopen})
        write_settings(self.env["XDG_CONFIG_HOME"], settings)
        self.start(untitled=not reopen)

    def start(self, untitled=True):
        self.log = open(os.path.join(self.root, "corvel-%d.log" % time.time_ns()), "w+")
        self.process = subprocess.Popen([PROGRAM], env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                        cwd=self.root)
        if untitled:
            check(wait_for(lambda: windows("^Untitled$"), 60) is not None,
                  "the untitled outline opens; windows: %s\n%s" % (window_titles(), output_of(self.log)))
            time.sleep(1.0)

    def script(self, *arguments):
        status, output = corvel_script(PROGRAM, self.env, *arguments)
        return json.loads(output) if status == 0 else "error %d: %s" % (status, output)

    def rows_of_every_document(self):
        names = self.script("get", "documents/name")
        if not isinstance(names, list):
            return names
        return {name: self.script("get", "documents[%d]/rows/topic" % (index + 1)) for index, name in enumerate(names)}

    def close(self):
        stop(self.process)


def from_the_open_panel(corvel, path):
    press("Escape")
    press("ctrl+o")
    check(wait_for(lambda: windows("^Open$")) is not None, "Ctrl+O brings the Open panel; windows: %s" % window_titles())
    time.sleep(1.0)
    type_text(path)
    # The completions come up meanwhile.
    time.sleep(1.0)
    press("Return")


def from_the_file_manager(corvel, path):
    # What a file manager runs: the running Corvel opens it, while this one ends.
    corvel.second = subprocess.Popen([PROGRAM, path], env=corvel.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True)


def handed_over(corvel, what):
    if corvel.second is None:
        return
    try:
        _, errors = corvel.second.communicate(timeout=300)
    except subprocess.TimeoutExpired:
        corvel.second.kill()
        _, errors = corvel.second.communicate()
    check(corvel.second.returncode == 0, "%s: `corvel FILE` hands the file to the running Corvel: %s"
          % (what, errors[-2000:]))


def from_the_last_session(corvel, path):
    # Reopened by the start itself.
    pass


ROUTES = {"Open panel": from_the_open_panel, "file manager": from_the_file_manager,
          "last session": from_the_last_session}


def corvel_for(root, route, path):
    return Corvel(root, reopen=path if route == "last session" else None)


def first_traced(corvel, found):
    """Waits, polling often, for a line of the trace: a signal follows at once."""
    deadline = time.time() + 300
    while time.time() < deadline and corvel.process.poll() is None:
        if found() is not None:
            return True
        time.sleep(0.005)
    return False


def first_painted(corvel, name):
    """Waits for the trace of the document's first rows."""
    return first_traced(corvel, lambda: painted_at(corvel.log, name))


def first_rows_before_the_rest(work, kind, route):
    fixture, _, name = KINDS[kind]
    path = os.path.join(work, fixture)
    root = tempfile.mkdtemp(prefix="corvel-later-")
    corvel = corvel_for(root, route, path)
    try:
        ROUTES[route](corvel, path)
        what = "%s from the %s" % (kind, route)
        check(first_painted(corvel, name), "%s: the first rows are painted; windows: %s\n%s"
              % (what, window_titles(), output_of(corvel.log)[-3000:]))
        handed_over(corvel, what)
        check(wait_for(lambda: read_at(corvel.log, name) is not None, 300),
              "%s: all rows are read:\n%s" % (what, output_of(corvel.log)[-3000:]))
        painted, read = painted_at(corvel.log, name), read_at(corvel.log, name)
        check(painted is not None and read is not None and painted < read,
              "%s: the first rows are painted before all rows are read:\n%s" % (what, output_of(corvel.log)[-3000:]))
        names = corvel.script("get", "documents/name")
        index = names.index(name) + 1 if isinstance(names, list) and name in names else None
        check(index is not None, "%s: the document is open: %s" % (what, names))
        if index:
            count = corvel.script("count", "documents[%d]/allRows" % index)
            check(count == ROWS, "%s: all %d rows are there: %s" % (what, ROWS, count))
        check(corvel.process.poll() is None, "%s: Corvel is still running:\n%s" % (what, output_of(corvel.log)[-3000:]))
    finally:
        corvel.close()
        shutil.rmtree(root, ignore_errors=True)


def first_topic(path):
    with open(path, "rb") as f:
        head = f.read(1 << 16)
    for pattern in (rb'<body>\s*<outline text="([^"&]+)"', rb'<root>\s*<item[^>]*>\s*<values>\s*<text><run><lit>([^<&]+)<',
                    rb'\A([^\t\n&]+)\t'):
        found = re.search(pattern, head)
        if found:
            return found.group(1)
    raise RuntimeError("no first row in %s" % path)


def files_holding(folder, needles):
    """Files under folder holding any of needles (bytes)."""
    found = []
    for where, _, names in os.walk(folder):
        for file_name in names:
            with open(os.path.join(where, file_name), "rb") as f:
                data = f.read()
            if any(needle in data for needle in needles):
                found.append(os.path.join(where, file_name))
    return found


def signal_amid_the_read(work, kind, route, how, during):
    """`how` sent the moment the document's first rows are painted ("rows"), its parse ahead starts ("parse")
    or its first rows are made, when an OPML's columns are fitted to every text still to read ("fitting")."""
    fixture, _, name = KINDS[kind]
    path = os.path.join(work, fixture)
    unchanged = digest(path)
    # Its path, as a backup's index names it, and its first row's topic, as a backup of part of it holds it.
    needles = [os.path.realpath(path).encode(), first_topic(path)]
    root = tempfile.mkdtemp(prefix="corvel-later-")
    reopened = route == "last session"
    what = "%s from the %s, %s amid the %s" % (kind, route, how.name, during)
    # Signalled before the window shows, it is the parse ahead that waits for the signal.
    if during == "parse":
        traced, started = "the parse ahead starts", lambda: trace_line_at(corvel.log, "read ahead started", os.path.realpath(path))
    else:
        # A text is named after its file until it is whole.
        traced, started = "the first rows are made", lambda: (trace_line_at(corvel.log, "first rows read", name)
                                                              or trace_line_at(corvel.log, "first rows read", fixture))
    corvel = corvel_for(root, route, path)
    try:
        if not reopened:
            # An edit in the untitled outline, whose first row is being edited.
            type_text("kept edit")
            press("Escape")
            rows = wait_for(lambda: (lambda r: r if r == {"Untitled": ["kept edit"]} else None)(corvel.rows_of_every_document()))
            check(rows is not None, "%s: the row typed is in the untitled outline: %s" % (what, corvel.rows_of_every_document()))
            ROUTES[route](corvel, path)
        if during == "rows":
            if not check(first_painted(corvel, name), "%s: the first rows are painted; windows: %s\n%s"
                         % (what, window_titles(), output_of(corvel.log)[-3000:])):
                return
        elif not check(first_traced(corvel, started), "%s: %s:\n%s" % (what, traced, output_of(corvel.log)[-3000:])):
            return
        corvel.process.send_signal(how)
        try:
            status = corvel.process.wait(120)
        except subprocess.TimeoutExpired:
            status = None
        handed_over(corvel, what)
        check(status == 0, "%s: the signal ends Corvel, status 0, not %s:\n%s" % (what, status, output_of(corvel.log)[-3000:]))
        # A text is named after its file until it is whole.
        check(read_at(corvel.log, name) is None and read_at(corvel.log, fixture) is None,
              "%s: Corvel ends before it has read all the rows:\n%s" % (what, output_of(corvel.log)[-3000:]))
        if during == "parse":
            check(trace_line_at(corvel.log, "read ahead taken", os.path.realpath(path)) is None,
                  "%s: Corvel ends before the parse ahead ends:\n%s" % (what, output_of(corvel.log)[-3000:]))
        if during != "rows":
            check(trace_line_at(corvel.log, "window shown", name) is None and painted_at(corvel.log, name) is None,
                  "%s: Corvel ends before the window shows:\n%s" % (what, output_of(corvel.log)[-3000:]))
        check(digest(path) == unchanged, "%s: the file is as it was" % what)
        kept = files_holding(corvel.env["XDG_DATA_HOME"], needles)
        check(not kept, "%s: nothing of the file is kept as a backup: %s" % (what, kept))

        corvel.start(untitled=False)
        if reopened:
            # Still in the last session's list: this start reopens it, whole.
            check(wait_for(lambda: read_at(corvel.log, name), 300) is not None,
                  "%s: the next start reopens the file:\n%s" % (what, output_of(corvel.log)[-3000:]))
            check(corvel.script("count", "documents[1]/allRows") == ROWS and corvel.script("get", "documents/name") == [name],
                  "%s: the next start has the file's %d rows and no other document: %s" % (what, ROWS, corvel.script("get", "documents/name")))
            return
        answer_alert("^Backup of an Untitled Document$", corvel.process)
        documents = wait_for(lambda: (lambda d: d if isinstance(d, dict) and any(
            rows == ["kept edit"] for rows in d.values()) else None)(corvel.rows_of_every_document()), 60)
        check(documents is not None, "%s: the next start offers the untitled outline's edit: %s\n%s"
              % (what, corvel.rows_of_every_document(), output_of(corvel.log)[-3000:]))
    finally:
        corvel.close()
        shutil.rmtree(root, ignore_errors=True)


def main():
    if missing_tool("xdotool", "openbox"):
        return 1
    work = tempfile.mkdtemp(prefix="corvel-later-fixture-")
    for fixture, flags, _ in KINDS.values():
        subprocess.run([CVFIXTURE, str(ROWS), os.path.join(work, fixture)] + flags, check=True,
                       stdout=subprocess.DEVNULL)
    manager = start_window_manager()
    try:
        for kind, route in (("opml", "Open panel"), ("text", "Open panel"), ("native", "Open panel"),
                            ("opml", "file manager"), ("native", "last session"), ("opml", "last session"),
                            ("text", "last session")):
            first_rows_before_the_rest(work, kind, route)
        for kind, route, how, during in (("opml", "Open panel", signal.SIGTERM, "rows"),
                                         ("text", "Open panel", signal.SIGHUP, "rows"),
                                         ("native", "file manager", signal.SIGINT, "rows"),
                                         ("native", "last session", signal.SIGTERM, "rows"),
                                         ("native", "Open panel", signal.SIGTERM, "parse"),
                                         ("native", "last session", signal.SIGHUP, "parse"),
                                         ("opml", "Open panel", signal.SIGINT, "fitting"),
                                         # A text's columns are fitted to every row only after its first
                                         # rows are painted: the signal comes amid the rest of its read.
                                         ("text", "Open panel", signal.SIGTERM, "rows")):
            signal_amid_the_read(work, kind, route, how, during)
    finally:
        manager.terminate()
        manager.wait()
        shutil.rmtree(work, ignore_errors=True)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
