#!/usr/bin/env python3
"""Documents opened the way a file manager opens them.

Usage: open_from_file_manager.py PROGRAM SOURCE_DIR PREVIOUS_VERSION_FILE
Installs the desktop entry and the MIME types of SOURCE_DIR/resources into a
data folder of its own (with PROGRAM as "corvel" on the PATH), then checks,
on the display and session bus this script runs in (xvfb-run and
dbus-run-session):
  - a document saved by Corvel with its default settings is one file of the
    Corvel outline type, and `gio open` starts Corvel on it;
  - a previous version's ".cv2" file has its own type, and `gio open` hands it
    to the running Corvel, which offers the upgrade and opens the result.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from corvel_ui import (check, corvel_script, failures, finish, press_in, private_user, wait_for, window_titles,
                       windows, write_settings)

PROGRAM = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
PREVIOUS = os.path.abspath(sys.argv[3])


def run(env, *command, timeout=60):
    return subprocess.run(list(command), env=env, capture_output=True, text=True, timeout=timeout)


def gio_open(env, path):
    """`gio open`, whose program outlives it (and so must not hold its output)."""
    with tempfile.TemporaryFile("w+") as errors:
        status = subprocess.run(["gio", "open", path], env=env, stdout=subprocess.DEVNULL, stderr=errors,
                                timeout=60).returncode
        errors.seek(0)
        return status, errors.read()


def main():
    for tool in ("xdotool", "gio", "update-mime-database", "update-desktop-database"):
        if not shutil.which(tool):
            print("FAIL:", tool, "is not installed")
            return 1
    root = tempfile.mkdtemp(prefix="corvel-open-")
    env = private_user(root)
    env.setdefault("XDG_DATA_DIRS", "/usr/local/share:/usr/share")
    # The program as installed: "corvel" on the PATH, the entry and types as the install rules place them.
    bin_dir = os.path.join(root, "bin")
    os.makedirs(bin_dir)
    pids = os.path.join(root, "pids")
    with open(os.path.join(bin_dir, "corvel"), "w") as f:
        # Each process it starts is noted, so only those are ended at the end.
        f.write('#!/bin/sh\necho $$ >> "%s"\nexec "%s" "$@" >> "%s" 2>&1\n' % (pids, PROGRAM, os.path.join(root, "corvel.log")))
    os.chmod(os.path.join(bin_dir, "corvel"), 0o755)
    env["PATH"] = bin_dir + os.pathsep + env.get("PATH", "")
    data = env["XDG_DATA_HOME"]
    os.makedirs(os.path.join(data, "applications"))
    os.makedirs(os.path.join(data, "mime", "packages"))
    shutil.copy(os.path.join(SOURCE, "resources", "com.varngroup.Corvel.desktop"), os.path.join(data, "applications"))
    shutil.copy(os.path.join(SOURCE, "resources", "corvel-mime.xml"),
                os.path.join(data, "mime", "packages", "com.varngroup.Corvel.xml"))
    check(run(env, "update-mime-database", os.path.join(data, "mime")).returncode == 0, "the MIME database is built")
    check(run(env, "update-desktop-database", os.path.join(data, "applications")).returncode == 0,
          "the desktop database is built")
    write_settings(env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "999", "CVNewOutlineOnLaunch": "true",
                                            "CVReOpenOutlinesOnLaunch": "false"})

    def script(*arguments):
        return corvel_script(PROGRAM, env, *arguments)

    def names():
        status, output = script("get", "documents/name")
        return json.loads(output) if status == 0 else []

    def corvel_is_up():
        return script("count", "documents")[0] == 0

    processes = []
    try:
        # A new outline, saved by Corvel as a user saves it: nothing chosen but the name.
        log = open(os.path.join(root, "first.log"), "w")
        first = subprocess.Popen([PROGRAM], env=env, stdout=log, stderr=subprocess.STDOUT, cwd=root)
        processes.append(first)
        if not check(wait_for(corvel_is_up), "Corvel starts"):
            return 1
        saved = os.path.join(root, "Shopping.cv3")
        made = script("make", "", '{"new": "row", "at": {"location": "end", "of": "documents[1]/children"}, '
                      '"withProperties": {"topic": "opened from a file manager"}}')
        check(made[0] == 0, "a row is made: %s" % made[1])
        status, output = script("save", "documents[1]", json.dumps({"In": saved}))
        check(status == 0, "the new outline is saved: %s" % output)
        check(script("quit", "", '{"Saving": "no"}')[0] == 0, "Corvel quits")
        first.wait(30)

        check(os.path.isfile(saved), "a new outline is written as one file, not a folder")
        kind = run(env, "gio", "info", "-a", "standard::content-type", saved).stdout
        check("application/x-corvel-outline" in kind, "the saved outline has Corvel's type: %s" % kind)
        status, errors = gio_open(env, saved)
        check(status == 0, "gio open: %s" % errors)
        check(wait_for(lambda: windows("^Shopping.cv3")) is not None, "Corvel starts on the saved outline")
        check(wait_for(lambda: "Shopping.cv3" in names()), "the running Corvel holds it: %s" % names())
        status, rows = script("get", 'documents["Shopping.cv3"]/rows/topic')
        check("opened from a file manager" in rows, "its rows are there: %s" % rows)

        # The previous version's file goes to the running Corvel, which asks to upgrade it.
        previous = os.path.join(root, "Plans.cv2")
        shutil.copy(PREVIOUS, previous)
        kind = run(env, "gio", "info", "-a", "standard::content-type", previous).stdout
        check("application/x-corvel-outline-v2" in kind, "a .cv2 file has the previous version's type: %s" % kind)
        status, errors = gio_open(env, previous)
        check(status == 0, "gio open: %s" % errors)
        question = wait_for(lambda: windows("^Corvel 3$"))
        if check(question is not None, "the upgrade is offered"):
            press_in(question[0], "Return")
        check(wait_for(lambda: "Plans.cv3" in names()), "the upgraded outline is open: %s %s; windows: %s" % (
            names(), script("get", "documents/name"), window_titles()))
        check(os.path.isfile(os.path.join(root, "Plans [backup].cv2")), "the original is kept beside it")
        script("quit", "", '{"Saving": "no"}')
    finally:
        for process in processes:
            if process.poll() is None:
                process.kill()
        # The Corvels gio started are not our children: they were asked to quit above.
        time.sleep(1)
        if os.path.exists(pids):
            for pid in open(pids).read().split():
                try:
                    os.kill(int(pid), 9)
                except ProcessLookupError:
                    pass
        if failures and os.path.exists(os.path.join(root, "corvel.log")):
            print("Corvel's output:\n" + open(os.path.join(root, "corvel.log")).read()[-6000:])
        shutil.rmtree(root, ignore_errors=True)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
