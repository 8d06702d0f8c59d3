#!/usr/bin/env python3
"""Foreign files opened in the running Corvel, under a window manager.

Usage: foreign_files.py PROGRAM SOURCE_DIR [SCREENSHOT_FOLDER]
  - two hand-written lists open as untitled outlines named after their files,
    each window placed clear of the one before it;
  - an opened OPML file saved with Ctrl+S in its window says what it said
    (read with Python's expat) and keeps its bytes on a second save.
With SCREENSHOT_FOLDER, the screen is saved there after each step.
"""
import json
import os
import shutil
import subprocess
import sys

from corvel_ui import scratch_folder
from corvel_ui import (check, finish, missing_tool, press_in, private_user, start_window_manager, wait_for,
                       window_titles, windows, write_settings)

PROGRAM = os.path.abspath(sys.argv[1])
SOURCE = os.path.abspath(sys.argv[2])
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None


def shoot(name):
    if SHOTS:
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], check=False)


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(values.get("X", -1)), int(values.get("Y", -1))


def as_expat_reads_it(path):
    result = subprocess.run([sys.executable, os.path.join(SOURCE, "tests", "support", "opml_outline.py"), path],
                            capture_output=True, text=True)
    check(result.returncode == 0, "expat reads %s: %s" % (path, result.stderr))
    return json.loads(result.stdout) if result.returncode == 0 else None


def main():
    if missing_tool("xdotool", "openbox", "xprop"):
        return 1
    manager = start_window_manager()
    root = scratch_folder("corvel-foreign-")
    env = private_user(root)
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    write_settings(env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "999", "CVNewOutlineOnLaunch": "false",
                                            "CVReOpenOutlinesOnLaunch": "false"})
    groceries = os.path.join(root, "Groceries.txt")
    with open(groceries, "w") as f:
        f.write("Groceries for the week\n- semi-skimmed milk\n  - two litres\n- eggs\n- bread\n  - wholemeal\n"
                "    - sliced\n")
    errands = os.path.join(root, "Errands.txt")
    with open(errands, "w") as f:
        f.write("1. Post office\n2. Bank\n   1) Pay the bill\n3. Library\n")
    reading = os.path.join(root, "reading-list.opml")
    shutil.copyfile(os.path.join(SOURCE, "tests", "Application", "opml", "reading-list.opml"), reading)
    original = as_expat_reads_it(reading)

    log = open(os.path.join(root, "corvel.log"), "w")
    child = subprocess.Popen([PROGRAM, groceries], env=env, stdout=log, stderr=subprocess.STDOUT)
    try:
        first = wait_for(lambda: windows("^Groceries"), 60)
        check(first, "the imported list's window is named after its file: %s" % window_titles())
        shoot("imported-list")
        # A second start hands its file to the running program.
        handed = subprocess.run([PROGRAM, errands], env=env, capture_output=True, text=True, timeout=60)
        check(handed.returncode == 0, "the second list is handed over: %s" % handed.stderr[-500:])
        second = wait_for(lambda: windows("^Errands"), 60)
        check(second, "the second list's window is named after its file: %s" % window_titles())
        if first and second:
            a, b = geometry(first[0]), geometry(second[0])
            check(a != b, "the second window is placed clear of the first (%s, %s)" % (a, b))
        shoot("two-imported-lists")

        handed = subprocess.run([PROGRAM, reading], env=env, capture_output=True, text=True, timeout=60)
        check(handed.returncode == 0, "the OPML file is handed over: %s" % handed.stderr[-500:])
        opml = wait_for(lambda: windows("^reading-list"), 60)
        check(opml, "the OPML window keeps its file's name: %s" % window_titles())
        if opml:
            before = os.stat(reading).st_mtime_ns
            press_in(opml[0], "ctrl+s")
            check(wait_for(lambda: os.stat(reading).st_mtime_ns != before, 30), "Ctrl+S saves the OPML file")
            shoot("resaved-opml")
            check(as_expat_reads_it(reading) == original, "the saved OPML file says what it said")
            once = open(reading, "rb").read()
            before = os.stat(reading).st_mtime_ns
            press_in(opml[0], "ctrl+s")
            check(wait_for(lambda: os.stat(reading).st_mtime_ns != before, 30), "Ctrl+S saves it again")
            check(open(reading, "rb").read() == once, "a second save writes the same bytes")
    finally:
        child.terminate()
        try:
            child.wait(20)
        except subprocess.TimeoutExpired:
            child.kill()
        manager.terminate()
        log.close()
    status = finish()
    if status:
        print(open(os.path.join(root, "corvel.log")).read()[-3000:])
    return status


if __name__ == "__main__":
    sys.exit(main())
