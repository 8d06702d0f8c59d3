#!/usr/bin/env python3
"""What corvel answers on its command line.

Usage: command_line.py PROGRAM FIXTURE
- --help and --version print and end at once with status 0, with no display,
  no session bus and nothing written under the user's home;
- a name after -- is a file even when it begins with a dash: it opens.
Run inside dbus-run-session and xvfb-run (the file opened after --).
"""
import os
import shutil
import subprocess
import sys
import tempfile

from corvel_ui import check, finish, private_user, window_titles
from corvel_process import Session, wait_for_window


def answered_without_starting(program, argument, expected):
    root = tempfile.mkdtemp(prefix="corvel-command-line-")
    try:
        env = private_user(root)
        for var in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(var, None)
        before = sorted(os.walk(root))
        try:
            result = subprocess.run([program, argument], env=env, cwd=root, capture_output=True, text=True,
                                    timeout=60)
        except subprocess.TimeoutExpired:
            check(False, "corvel %s ends by itself" % argument)
            return
        check(result.returncode == 0, "corvel %s ends with status 0, not %d: %s" % (argument, result.returncode,
                                                                                   result.stderr[-2000:]))
        check(result.stdout.startswith(expected), "corvel %s prints %r: %r" % (argument, expected, result.stdout))
        check(sorted(os.walk(root)) == before, "corvel %s writes nothing under the home folder" % argument)
    finally:
        shutil.rmtree(root, ignore_errors=True)


def dashed_name_after_the_options(program, fixture):
    session = Session(program, {"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "false"})
    try:
        shutil.copy(fixture, os.path.join(session.root, "-dash.cv3"))
        process = session.start("--", "-dash.cv3")
        check(wait_for_window("^-dash\\.cv3", process) is not None,
              "corvel -- -dash.cv3 opens the file; windows: %s\n%s" % (window_titles(), session.output()))
    finally:
        session.close()


def main():
    program, fixture = sys.argv[1], sys.argv[2]
    answered_without_starting(program, "--help", "Usage: corvel")
    answered_without_starting(program, "--version", "Corvel ")
    dashed_name_after_the_options(program, fixture)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
