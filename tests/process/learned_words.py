#!/usr/bin/env python3
"""Words learned in the Spelling panel stay learned, and the list leaves nothing beside it.

Usage: learned_words.py PROGRAM FIXTURE [PART...]
Runs PROGRAM (the corvel executable) under a window manager on the display
this script runs in (xvfb-run), with one simulated user's settings and data,
on copies of FIXTURE (tests/accessibility/fixtures/reader.cv3) whose word
"yearly" is made a word no dictionary knows. Each Corvel runs in a session
bus of its own (dbus-run-session), as in two logins of one user: within one
session a second `corvel` hands its files to the first. Ctrl+: opens the
Spelling panel, a click on Find Next finds the word, one on Learn learns it.
Checks that:
  - two Corvels of one user, both running, each learning a word one after
    the other, keep both words in the list (two);
  - a Corvel killed (SIGKILL, under gdb) the instant it renames the new list
    over the old one leaves the old list whole, and what it left beside the
    list is gone once another Corvel learns a word (killed).
Nothing here is skipped: a missing tool fails the test. PARTs run only those.
"""
import os
import subprocess
import sys

from corvel_process import GDB_QUIET, Session
from corvel_ui import check, press_in, run_parts, wait_for

PROGRAM = os.path.abspath(sys.argv[1])
FIXTURE = os.path.abspath(sys.argv[2])


def new_session():
    session = Session(PROGRAM, {"CVReOpenOutlinesOnLaunch": "false"})
    session.env["ASAN_OPTIONS"] = "detect_leaks=0"
    return session


def spelling_folder(session):
    return os.path.join(session.env["XDG_DATA_HOME"], "Corvel", "Corvel 3", "Spelling")


def word_list(session):
    try:
        with open(os.path.join(spelling_folder(session), "learned-words.txt"), encoding="utf-8") as f:
            return f.read().split()
    except OSError:
        return []


def outline_with(session, name, word):
    """A copy of the fixture named NAME whose first row holds WORD."""
    path = os.path.join(session.root, name)
    with open(FIXTURE, encoding="utf-8") as f:
        text = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace("yearly", word, 1))
    return path


def start(session, document, gdb_commands=None):
    """Corvel on DOCUMENT in a session bus of its own (under gdb with GDB_COMMANDS): the process started."""
    command = [PROGRAM, document]
    if gdb_commands:
        command = ["gdb", "-batch", "-nx", "-x", gdb_commands, "--args"] + command
    return subprocess.Popen(["dbus-run-session", "--"] + command, env=session.env, cwd=session.root,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def search(*arguments):
    out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible"] + list(arguments),
                         capture_output=True, text=True).stdout
    return [w for w in out.split() if w]


def corvel_pid(name):
    """The pid of the Corvel whose document is NAME (under dbus-run-session, and gdb)."""
    found = subprocess.run(["pgrep", "-f", "^%s .*/%s$" % (PROGRAM, name)], capture_output=True, text=True)
    pids = [int(p) for p in found.stdout.split()]
    return pids[0] if pids else None


def open_panel(name):
    """The Spelling panel of the Corvel showing NAME, opened with Ctrl+: (its spell checker reads the list)."""
    window = wait_for(lambda: search("--name", "^[^ ]* ?%s" % name.replace(".", r"\.")))
    pid = wait_for(lambda: corvel_pid(name))
    if not check(window and pid, "the Corvel of %s shows its window" % name):
        return False
    window = window[0]
    panel = None
    # A key sent while the machine is loaded can be lost on the way; a person would press again.
    for attempt in range(3):
        press_in(window, "ctrl+colon")
        panel = wait_for(lambda: search("--pid", str(pid), "--name", "^Spelling$"), 10)
        if panel:
            break
    check(panel, "Ctrl+: opens the Spelling panel of %s" % name)
    return panel[0] if panel else None


def press_buttons(panel, *rows):
    """Clicks the panel's buttons in ROWS of its column at the right: 0 Correct, 1 Find Next, 2 Ignore,
    3 Learn. The program takes the clicks in turn."""
    subprocess.run(["xdotool", "windowactivate", "--sync", panel], capture_output=True)
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", panel], capture_output=True, text=True).stdout
    width = int(geometry.split("WIDTH=")[1].split()[0])
    for row in rows:
        subprocess.run(["xdotool", "mousemove", "--window", panel, str(width - 52), str(21 + 28 * row), "click", "1"],
                       capture_output=True)


def learn(name):
    """Learns the first word the Spelling panel of the Corvel showing NAME finds."""
    panel = open_panel(name)
    if panel:
        press_buttons(panel, 1, 3)
    return panel is not None


def two():
    session = new_session()
    processes = []
    try:
        processes.append(start(session, outline_with(session, "first.cv3", "Quorbly")))
        check(wait_for(lambda: search("--name", r"first\.cv3")), "the first Corvel shows its window")
        subprocess.run(["xdotool", "windowmove", search("--name", r"first\.cv3")[0], "540", "0"], capture_output=True)
        processes.append(start(session, outline_with(session, "second.cv3", "Flimzet")))
        # Both have found their word, and so read the list, before either learns.
        panels = [open_panel("first.cv3"), open_panel("second.cv3")]
        if check(all(panels), "both Corvels show their Spelling panel"):
            for panel in panels:
                press_buttons(panel, 1)
            press_buttons(panels[0], 3)
            check(wait_for(lambda: "Quorbly" in word_list(session), 20), "the first Corvel learns Quorbly")
            press_buttons(panels[1], 3)
            check(wait_for(lambda: "Flimzet" in word_list(session), 20), "the second Corvel learns Flimzet")
        words = word_list(session)
        check("Quorbly" in words and "Flimzet" in words,
              "both Corvels' words stay in the list, not only the last writer's (list: %s)" % words)
    finally:
        for name in ("first.cv3", "second.cv3"):
            pid = corvel_pid(name)
            if pid:
                os.kill(pid, 9)
        for process in processes:
            process.wait()
        session.close()


def killed():
    session = new_session()
    processes = []
    try:
        folder = spelling_folder(session)
        os.makedirs(folder)
        listed = os.path.join(folder, "learned-words.txt")
        with open(listed, "w", encoding="utf-8") as f:
            f.write("Corvelish\n")
        commands = os.path.join(session.root, "gdb-commands")
        with open(commands, "w") as f:
            f.write(GDB_QUIET +
                    # glibc's rename() is the rename call, whose new path is its second argument.
                    "catch syscall rename\n"
                    "condition 1 $_streq((char *) $rsi, \"%s\")\n"
                    "run\nkill\nquit\n" % listed)
        gdb = start(session, outline_with(session, "killed.cv3", "Quorbly"), commands)
        processes.append(gdb)
        if learn("killed.cv3"):
            check(wait_for(lambda: corvel_pid("killed.cv3") is None, 30),
                  "the Corvel learning a word is killed as it renames the list into place")
        check(word_list(session) == ["Corvelish"], "the killed Corvel left the old list whole (list: %s)"
              % word_list(session))

        processes.append(start(session, outline_with(session, "later.cv3", "Flimzet")))
        if learn("later.cv3"):
            check(wait_for(lambda: "Flimzet" in word_list(session), 20), "the next Corvel learns Flimzet")
        left = sorted(os.listdir(folder))
        check(left == ["learned-words.txt"],
              "nothing the killed Corvel left stays beside the list once another learns a word (%s)" % left)
    finally:
        for name in ("killed.cv3", "later.cv3"):
            pid = corvel_pid(name)
            if pid:
                os.kill(pid, 9)
        for process in processes:
            process.wait()
        session.close()


PARTS = {"two": two, "killed": killed}

if __name__ == "__main__":
    sys.exit(run_parts(PARTS, ["xdotool", "openbox", "gdb", "dbus-run-session"]))
