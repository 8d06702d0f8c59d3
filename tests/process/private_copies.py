#!/usr/bin/env python3
"""Private copies of attachments never stay in the temporary folder.

Usage: private_copies.py PROGRAM MOVIE [PART...]
Runs PROGRAM (the corvel executable) under a window manager on the display
and session bus this script runs in (xvfb-run and dbus-run-session), each
time with settings, data and a temporary folder (TMPDIR) of its own. A movie
(the file MOVIE, in a saved package) copied into an untitled outline plays
from a private copy in the temporary folder. Checks that:
  - a signal ends Corvel without leaving that copy or its folder behind,
    whether it comes while an alert is up (the process ends at once) or in
    the event loop (documents close), for SIGTERM, SIGHUP and SIGINT;
  - the X server going away ends it without leaving them either;
  - what a killed Corvel left is removed at the next start, while the copy
    of a Corvel still running (in a session of its own) is kept, and so is
    a folder an older version left (no mark, a file in it).
Nothing here is skipped: a missing tool fails the test. PARTs (signals,
display, killed) run only those.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

from corvel_process import Session, private_display, wait_for_window
from corvel_ui import check, run_parts, wait_for, window_titles

PROGRAM = os.path.abspath(sys.argv[1])
MOVIE = os.path.abspath(sys.argv[2])

CONTENTS = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE outline PUBLIC "-//varngroup.com//DTD OUTLINE 3.0//EN" "http://www.varngroup.com/namespace/Corvel/xmloutline-v3.dtd">
<outline xmlns="http://www.varngroup.com/namespace/Corvel/v3">
  <attachments>
    <attachment id="a1" file="clip.mov"/>
  </attachments>
  <columns>
    <column id="topic" type="text" is-outline-column="yes">
      <title><text><run><lit>Topic</lit></run></text></title>
    </column>
  </columns>
  <root>
    <item id="clip">
      <values>
        <text>
          <run>
            <lit>Watch </lit>
            <cell refid="a1" name="clip"/>
          </run>
        </text>
      </values>
    </item>
  </root>
</outline>
"""


def new_session():
    session = Session(PROGRAM, {"CVReOpenOutlinesOnLaunch": "false"})
    # A sanitized build's leak scan at exit is slow on a loaded machine and no
    # part of what is left behind.
    session.env["ASAN_OPTIONS"] = "detect_leaks=0"
    session.env["TMPDIR"] = os.path.join(session.root, "tmp")
    os.makedirs(session.env["TMPDIR"])
    package = os.path.join(session.root, "Movie.cv3")
    os.makedirs(package)
    with open(os.path.join(package, "contents.xml"), "w") as f:
        f.write(CONTENTS)
    shutil.copy(MOVIE, os.path.join(package, "clip.mov"))
    return session, package


def private_folders(session):
    tmp = session.env["TMPDIR"]
    return sorted(name for name in os.listdir(tmp) if name.startswith("Corvel-"))


def files_under(session, name):
    found = []
    for folder, _, files in os.walk(os.path.join(session.env["TMPDIR"], name)):
        found += [os.path.relpath(os.path.join(folder, f), session.env["TMPDIR"]) for f in files]
    return sorted(found)


def copies_of_movie(session):
    return [path for name in private_folders(session) for path in files_under(session, name)
            if path.endswith("/clip.mov")]


def start_with_copy(session, package):
    """Corvel on the package, with the movie's row copied into a new untitled
    outline, which plays it from a private copy. The process, or None."""
    process = session.start(package)
    opened = lambda: "Watch" in session.script("get", 'documents["Movie.cv3"]/rows/topic')[1]
    if not check(wait_for_window("^Movie.cv3$", process) and wait_for(opened, 20),
                 "the package opens; windows: %s\n%s" % (window_titles(), session.output())):
        return None
    new = subprocess.run(["gdbus", "call", "--session", "--dest", "com.varngroup.Corvel", "--object-path",
                          "/com/varngroup/Corvel", "--method", "org.freedesktop.Application.ActivateAction",
                          "newDocument:", "@av []", "@a{sv} {}"], env=session.env, capture_output=True, text=True,
                         timeout=60)
    check(new.returncode == 0, "a new untitled outline: " + new.stderr)
    if not check(wait_for_window("^Untitled", process), "an untitled outline; windows: %s" % window_titles()):
        return None
    before = copies_of_movie(session)
    copied = session.script("duplicate", 'documents["Movie.cv3"]/rows[1]',
                            '{"ToLocation": {"location": "end", "of": "documents[1]/children"}}')
    check(copied[0] == 0, "the movie's row is copied into the untitled outline: %s" % copied[1])
    if not check(wait_for(lambda: len(copies_of_movie(session)) > len(before), 20),
                 "the untitled outline plays the movie from a private copy: %s" % private_folders(session)):
        return None
    return process


def ends_by_itself(process, seconds=10):
    deadline = time.time() + seconds
    while time.time() < deadline and process.poll() is None:
        time.sleep(0.05)
    if process.poll() is None:
        process.kill()
        process.wait()
        return False
    return True


def a_signal_leaves_no_private_copy(how, alert_up):
    what = "%s%s" % (how.name, " with an alert up" if alert_up else "")
    session, package = new_session()
    try:
        process = start_with_copy(session, package)
        if not process:
            return
        if alert_up:
            # A second `corvel` hands the file to this one, which says it is missing.
            subprocess.run([PROGRAM, os.path.join(session.root, "missing.cv3")], env=session.env,
                           capture_output=True, timeout=60)
            if not check(wait_for_window("^missing.cv3$", process), "%s: the alert is up; windows: %s"
                         % (what, window_titles())):
                return
        process.send_signal(how)
        if not check(ends_by_itself(process), "%s: Corvel ends by itself:\n%s" % (what, session.output())):
            return
        check(process.returncode == 0, "%s: exit status 0, not %s" % (what, process.returncode))
        check(private_folders(session) == [], "%s: no private folder is left in the temporary folder: %s"
              % (what, [files_under(session, name) or name for name in private_folders(session)]))
    finally:
        session.close()


def the_display_going_away_leaves_no_private_copy():
    session, package = new_session()
    try:
        with private_display(session) as server:
            process = start_with_copy(session, package)
            if not process:
                return
            server.kill()
            server.wait(30)
            check(ends_by_itself(process, 30), "Corvel ends without its display:\n%s" % session.output())
            check(process.returncode == 0, "exit status 0, not %s" % process.returncode)
            check(private_folders(session) == [], "the lost display leaves no private folder: %s"
                  % [files_under(session, name) or name for name in private_folders(session)])
    finally:
        session.close()


def a_killed_corvels_copies_go_at_the_next_start_and_a_live_ones_stay():
    session, package = new_session()
    live = None
    try:
        killed = start_with_copy(session, package)
        if not killed:
            return
        killed.kill()
        killed.wait()
        left = private_folders(session)
        check(len(left) == 1 and copies_of_movie(session), "the killed Corvel leaves its copy: %s" % left)

        # An older version's folder: no mark, a copy in it. Nothing says its owner is gone.
        older = os.path.join(session.env["TMPDIR"], "Corvel-Older1")
        os.makedirs(older)
        with open(os.path.join(older, "card.vcf"), "w") as f:
            f.write("BEGIN:VCARD\nEND:VCARD\n")

        # Another Corvel, running on with a copy of its own.
        live = start_with_copy(session, package)
        if not live:
            return
        running = [name for name in private_folders(session) if name not in left and name != "Corvel-Older1"]
        check(len(running) == 1, "the running Corvel has a private folder of its own: %s" % private_folders(session))

        # The same user starts Corvel in a session of its own: no bus reaches the running one.
        env = dict(session.env, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(session.root, "no-bus"))
        log = open(os.path.join(session.root, "third.log"), "w+")
        third = subprocess.Popen([PROGRAM], env=env, stdout=log, stderr=subprocess.STDOUT, cwd=session.root)
        try:
            check(wait_for(lambda: not set(left) & set(private_folders(session)), 30),
                  "the next start removes the killed Corvel's folder: %s" % private_folders(session))
            check(third.poll() is None, "the next start stays up")
            check(set(running) <= set(private_folders(session)) and all(files_under(session, name) for name in running),
                  "the running Corvel's copy is kept: %s" % private_folders(session))
            check(files_under(session, "Corvel-Older1") == ["Corvel-Older1/card.vcf"],
                  "an older version's folder is kept: %s" % private_folders(session))
        finally:
            third.send_signal(signal.SIGTERM)
            check(ends_by_itself(third), "the next start ends on SIGTERM")
        live.send_signal(signal.SIGTERM)
        check(ends_by_itself(live), "the running Corvel ends on SIGTERM:\n%s" % session.output())
        check(private_folders(session) == ["Corvel-Older1"], "both endings leave no folder of their own: %s"
              % private_folders(session))
    finally:
        if live and live.poll() is None:
            live.kill()
            live.wait()
        session.close()


def main():
    parts = {
        "signals": lambda: [a_signal_leaves_no_private_copy(*case) for case in (
            (signal.SIGTERM, True), (signal.SIGHUP, True), (signal.SIGINT, False))],
        "display": the_display_going_away_leaves_no_private_copy,
        "killed": a_killed_corvels_copies_go_at_the_next_start_and_a_live_ones_stay,
    }
    return run_parts(parts, ("xdotool", "gdbus", "openbox", "xprop", "Xvfb"))


if __name__ == "__main__":
    sys.exit(main())
