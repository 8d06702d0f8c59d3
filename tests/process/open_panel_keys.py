#!/usr/bin/env python3
"""Keys typed straight after Return in the Open panel go to the outline it opens.

Usage: open_panel_keys.py PROGRAM
Runs PROGRAM (the corvel executable) on the display and session bus this
script runs in, under a window manager of its own, over an untitled outline,
and answers the Open panel (Ctrl+O, a path typed into its name field, whose
completions then show) with real X key events, typing on at once:
  - while Corvel is stopped (SIGSTOP), as on a busy machine: Return and the
    keys after it all reach the panel, or its completions, before Corvel
    reads any of them; they make a row of the opened outline;
  - as a quick hand types, 0, 50, 150 and 300 ms after Return;
  - two files chosen at once: the keys go to the outline in front, the last;
  - a file that cannot be opened: the alert says so, and keys typed ahead of
    it neither answer it nor reach the outline behind the panel;
  - Escape closes the panel and opens nothing;
  - two rows typed ahead after the Return that answers the panel (Return,
    text, Return, text), while Corvel is stopped and at once: each key is a
    step of its own for undo, so Ctrl+Z takes back the last row's text
    alone, then that row, then the first one's text, never all at once;
  - the panel a start shows when it opens no outline, answered with Escape
    (the untitled outline comes) or Return on a file and typed on at once:
    every key lands in the outline that comes, in order.
The outline behind the panel never takes the keys. Rows are read through the
scripting command line.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from corvel_ui import (missing_tool, check, corvel_script, finish, output_of, press, private_user, start_window_manager, stop,
                       type_text, wait_for, window_titles, windows, write_settings)

PROGRAM = os.path.abspath(sys.argv[1])
TYPED = ["Return", "t", "y", "p", "e", "d", "space", "a", "h", "e", "a", "d", "Escape"]


class Corvel:
    """Corvel over an untitled outline, with these files in its folder."""

    def __init__(self, files, panel_at_launch=False):
        self.root = tempfile.mkdtemp(prefix="corvel-open-keys-")
        self.env = private_user(self.root)
        # Without a new outline at launch, a start that opens nothing shows the Open panel.
        write_settings(self.env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "999.0",
                                                     "CVNewOutlineOnLaunch": "false" if panel_at_launch else "true",
                                                     "CVReOpenOutlinesOnLaunch": "false"})
        for name, text in files.items():
            with open(self.path(name), "w") as f:
                f.write(text)
        self.log = open(os.path.join(self.root, "corvel.log"), "w+")
        self.process = subprocess.Popen([PROGRAM], env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                        cwd=self.root)

    def path(self, name):
        return os.path.join(self.root, name)

    def rows(self, name):
        """The topics of the top rows of the open document of that name, else what is open."""
        status, output = corvel_script(PROGRAM, self.env, "get", "documents/name")
        names = json.loads(output) if status == 0 else []
        if name not in names:
            return "no document %r among %s" % (name, names)
        status, output = corvel_script(PROGRAM, self.env, "get", "documents[%d]/rows/topic" % (names.index(name) + 1))
        return json.loads(output) if status == 0 else "error %d: %s" % (status, output)

    def open_panel_with(self, typed):
        """Ctrl+O over the untitled outline, and `typed` in the panel's name field, its completions showing."""
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens; windows: %s\n%s" % (window_titles(), output_of(self.log)))
        time.sleep(1.0)
        press("Escape")
        press("ctrl+o")
        check(wait_for(lambda: windows("^Open$")) is not None, "Ctrl+O brings the Open panel; windows: %s" % window_titles())
        time.sleep(1.0)
        type_text(typed)
        # A moment to read the name typed: the completions come up meanwhile.
        time.sleep(1.0)

    def close(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
        stop(self.process)
        shutil.rmtree(self.root, ignore_errors=True)


def xdotool_keys(*keys, delay=20):
    subprocess.run(["xdotool", "key", "--delay", str(delay)] + list(keys), check=False)


def typed_while_stopped(corvel, keys):
    """Return and then keys, all sent while Corvel is stopped, as a busy machine reads them late."""
    corvel.process.send_signal(signal.SIGSTOP)
    try:
        xdotool_keys("Return", *keys)
        # The server has them all before Corvel reads the first.
        subprocess.run(["xdotool", "sleep", "0.2"], check=False)
    finally:
        corvel.process.send_signal(signal.SIGCONT)


def opened_and_typed(corvel, title, name, expected):
    check(wait_for(lambda: windows(title)) is not None, "the file's window shows; windows: %s" % window_titles())
    time.sleep(1.5)
    rows = corvel.rows(name)
    check(rows == expected, "the keys typed at once make a row of %s: %s" % (name, rows))
    check(corvel.rows("Untitled") == [""], "the outline behind the panel takes none of them: %s" % (corvel.rows("Untitled"),))
    check(corvel.process.poll() is None, "Corvel is still running:\n" + output_of(corvel.log))


def stopped_while_typing():
    corvel = Corvel({"notes.txt": "One\nTwo\n"})
    try:
        corvel.open_panel_with(corvel.path("notes.txt"))
        typed_while_stopped(corvel, TYPED)
        opened_and_typed(corvel, "notes", "notes", ["One", "Two", "typed ahead"])
    finally:
        corvel.close()


def typed_after(delay):
    corvel = Corvel({"notes.txt": "One\nTwo\n"})
    try:
        corvel.open_panel_with(corvel.path("notes.txt"))
        keys = ["key", "Return"] + (["sleep", str(delay)] if delay else []) + ["key", "--delay", "20"] + TYPED
        subprocess.run(["xdotool"] + keys, check=False)
        opened_and_typed(corvel, "notes", "notes", ["One", "Two", "typed ahead"])
    finally:
        corvel.close()


def two_files():
    corvel = Corvel({"first.txt": "First\n", "second.txt": "Second\n"})
    try:
        corvel.open_panel_with('"first.txt" "second.txt"')
        typed_while_stopped(corvel, TYPED)
        check(wait_for(lambda: windows("first")) is not None, "the first file opens; windows: %s" % window_titles())
        opened_and_typed(corvel, "second", "second", ["Second", "typed ahead"])
        check(corvel.rows("first") == ["First"], "the other file opened takes none of them: %s" % (corvel.rows("first"),))
    finally:
        corvel.close()


def failed_open():
    corvel = Corvel({"broken.cv3": "not an outline\n"})
    try:
        corvel.open_panel_with(corvel.path("broken.cv3"))
        typed_while_stopped(corvel, TYPED)
        alert = wait_for(lambda: windows("^broken"))
        check(alert is not None, "the open fails with an alert; windows: %s\n%s" % (window_titles(), output_of(corvel.log)))
        time.sleep(1.5)
        check(windows("^broken"), "the keys typed ahead do not answer the alert; windows: %s" % window_titles())
        press("Return")
        check(wait_for(lambda: not windows("^broken")), "Return answers the alert; windows: %s" % window_titles())
        time.sleep(1.0)
        check(corvel.rows("Untitled") == [""], "the outline behind the panel takes none of the keys: %s" % (
            corvel.rows("Untitled"),))
        check(corvel.process.poll() is None, "Corvel is still running:\n" + output_of(corvel.log))
    finally:
        corvel.close()


def cancelled():
    corvel = Corvel({"notes.txt": "One\nTwo\n"})
    try:
        corvel.open_panel_with(corvel.path("notes.txt"))
        # Escape twice: the first closes the completions, the second the panel.
        xdotool_keys("Escape", "Escape")
        check(wait_for(lambda: not windows("^Open$")), "Escape closes the panel; windows: %s" % window_titles())
        time.sleep(1.5)
        check(not windows("^notes"), "nothing opens; windows: %s" % window_titles())
        check(corvel.rows("Untitled") == [""], "the outline keeps its rows: %s" % (corvel.rows("Untitled"),))
        check(corvel.process.poll() is None, "Corvel is still running:\n" + output_of(corvel.log))
    finally:
        corvel.close()


def undone_key_by_key():
    for name, send in [("stopped", lambda corvel, keys: typed_while_stopped(corvel, keys)),
                       ("at once", lambda corvel, keys: xdotool_keys("Return", *keys))]:
        corvel = Corvel({"notes.txt": "One\nTwo\n"})
        try:
            corvel.open_panel_with(corvel.path("notes.txt"))
            send(corvel, ["Return", "a", "b", "Return", "c", "d", "Escape"])
            check(wait_for(lambda: windows("notes")) is not None, "the file's window shows; windows: %s" % window_titles())
            time.sleep(1.5)
            rows = corvel.rows("notes")
            check(rows == ["One", "Two", "ab", "cd"], "%s: the keys typed ahead make two rows: %s" % (name, rows))
            for expected in (["One", "Two", "ab", ""], ["One", "Two", "ab"], ["One", "Two", ""]):
                press("ctrl+z")
                time.sleep(0.8)
                rows = corvel.rows("notes")
                check(rows == expected, "%s: Ctrl+Z takes back one key's step at a time: %s, expected %s"
                      % (name, rows, expected))
            check(corvel.process.poll() is None, "Corvel is still running:\n" + output_of(corvel.log))
        finally:
            corvel.close()


# (the key that answers the Open panel of a start, xdotool's delay between the keys typed on). Not Return
# with no delay: the typed Return after it would come in the same millisecond, as a held key's repeat does.
AT_LAUNCH_CASES = (("Escape", "0"), ("Escape", "20"), ("Return", "20"))


def at_launch(rounds):
    """The Open panel of a start, answered and typed on at once, rounds of each case.

    Escape brings the untitled outline, Return the file named; with no window
    of Corvel's behind the panel, the keys typed as it went reached no window.
    """
    for turn in range(rounds):
        for answer, delay in AT_LAUNCH_CASES:
            corvel = Corvel({"notes.txt": "One\nTwo\n"}, panel_at_launch=True)
            try:
                check(wait_for(lambda: windows("^Open$")) is not None,
                      "the start shows the Open panel; windows: %s\n%s" % (window_titles(), output_of(corvel.log)))
                time.sleep(1.0)
                if answer == "Escape":
                    title, name, expected = "^(◆ )?Untitled", "Untitled", ["typed ahead"]
                    subprocess.run(["xdotool", "key", "Escape", "type", "--delay", delay, "typed ahead"], check=False)
                else:
                    title, name, expected = "^(◆ )?notes", "notes", ["One", "Two", "typed ahead"]
                    type_text(corvel.path("notes.txt"))
                    time.sleep(1.0)
                    xdotool_keys("Return", *TYPED, delay=delay)
                check(wait_for(lambda: windows(title)) is not None,
                      "%s brings %s; windows: %s" % (answer, name, window_titles()))
                time.sleep(1.5)
                rows = corvel.rows(name)
                check(rows == expected, "round %d, %s at %s ms: every key typed at once lands in %s, in order: %s"
                      % (turn + 1, answer, delay, name, rows))
                check(corvel.process.poll() is None, "Corvel is still running:\n" + output_of(corvel.log))
            finally:
                corvel.close()


def main():
    if missing_tool("xdotool", "openbox"):
        return 1
    manager = start_window_manager()
    try:
        stopped_while_typing()
        for delay in (0, 0.05, 0.15, 0.3):
            typed_after(delay)
        two_files()
        failed_open()
        cancelled()
        undone_key_by_key()
        at_launch(rounds=4)
    finally:
        manager.terminate()
        manager.wait()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
