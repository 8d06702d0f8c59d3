#!/usr/bin/env python3
"""Signals ignored by whatever started Corvel stay ignored.

Usage: ignored_signals.py PROGRAM
`nohup corvel &` is meant to outlive its terminal, whose closing sends
SIGHUP; a shell ignores SIGINT and SIGQUIT for a command it runs in the
background. Started both ways, on the display and session bus this script
runs in, Corvel takes those signals and goes on: typed on, it shows the
keys; SIGTERM still ends it, keeping its edits (status 0).
"""
import json
import os
import signal
import subprocess
import sys
import time

from corvel_ui import (check, corvel_script, finish, output_of, private_user, scratch_folder, start_window_manager,
                       type_text, wait_for, window_titles, windows, write_settings)

PROGRAM = os.path.abspath(sys.argv[1])


def corvel_under(parent):
    """The Corvel a shell started as its child, once it runs."""
    def child():
        try:
            with open("/proc/%d/task/%d/children" % (parent.pid, parent.pid)) as f:
                pids = [int(pid) for pid in f.read().split()]
        except OSError:
            return None
        return pids[0] if pids else None
    return wait_for(child, 20)


def topics(env):
    status, output = corvel_script(PROGRAM, env, "get", "documents[1]/rows/topic")
    return json.loads(output) if status == 0 else "error %d: %s" % (status, output)


def started_ignoring(name, command, ignored):
    root = scratch_folder("corvel-ignored-")
    env = private_user(root)
    write_settings(env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "999.0", "CVNewOutlineOnLaunch": "true",
                                            "CVReOpenOutlinesOnLaunch": "false", "CVAutosaveSeconds": "3600"})
    log = open(os.path.join(root, "corvel.log"), "w+")
    starter = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT, cwd=root)
    # nohup becomes Corvel; the shell stays, Corvel its child.
    pid = starter.pid if command[0] == "nohup" else corvel_under(starter)
    try:
        if not check(pid and wait_for(lambda: windows("^Untitled$")) is not None,
                     "%s: the untitled outline opens; windows: %s\n%s" % (name, window_titles(), output_of(log))):
            return
        time.sleep(1.0)
        type_text("before")
        for number in ignored:
            os.kill(pid, number)
        time.sleep(1.0)
        type_text(" after")
        check(wait_for(lambda: topics(env) == ["before after"] or None, 10) is not None,
              "%s: after %s Corvel goes on, typed on: %s\n%s"
              % (name, ", ".join(signal.Signals(n).name for n in ignored), topics(env), output_of(log)))
        if starter.poll() is None:
            os.kill(pid, signal.SIGTERM)
        ended = wait_for(lambda: starter.poll() is not None, 30)
        check(ended and starter.returncode == 0,
              "%s: SIGTERM still ends Corvel, keeping the edits (status %s)\n%s"
              % (name, starter.returncode, output_of(log)))
    finally:
        if starter.poll() is None:
            if pid:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            starter.kill()
            starter.wait()


def main():
    for tool in ("xdotool", "nohup", "openbox"):
        if not subprocess.run(["sh", "-c", "command -v " + tool], capture_output=True).returncode == 0:
            print("FAIL:", tool, "is not installed")
            return 1
    manager = start_window_manager()
    try:
        for name, command, ignored in (
                ("nohup corvel", ["nohup", PROGRAM], (signal.SIGHUP,)),
                # A non-interactive shell's `&`, as a launcher script runs it.
                ("sh -c 'corvel &'", ["/bin/sh", "-c", '"$0" & wait', PROGRAM], (signal.SIGINT, signal.SIGQUIT))):
            started_ignoring(name, command, ignored)
    finally:
        manager.kill()
        manager.wait()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
