#!/usr/bin/env python3
"""What another program does to an open outline's file, and what Save then does.

Usage: file_under_other_programs.py PROGRAM FIXTURE [PART...]
Runs PROGRAM (the corvel executable) under a window manager on the display
and session bus this script runs in, with settings and data of its own, and
checks, Save pressed as Ctrl+S in the outline's window:
  - a file another program made readable by nobody (0000) or read-only (0444)
    while it was open is saved with that mode, not 0644; a Corvel that may no
    longer read it (its user has no right to, here a root Corvel without the
    right to read any file) cannot tell its bytes are the ones it read: Save
    asks, and Cancel leaves the file and its mode as they were;
  - an outline of more than 16 MiB written in place by another program, as
    many bytes within the file's time (cp -p, rsync -t --inplace, a file
    system keeping whole seconds): Save asks, and Cancel keeps the other
    program's bytes; so too for a package of that size (a large attachment),
    its index or its attachment so written;
  - a tab-indented list another program rewrote (sed -i) after Corvel read
    it, then Save To into it as tab-delimited text: after the panel's
    Replace, Corvel asks; Cancel keeps the other program's version, Save
    Anyway writes the list with the edit, and a later Save To over Corvel's
    own version asks nothing.
  - a folder with a file in it put where the outline's file (native or
    OPML) was: Save asks, its second button offers Save As, and the folder
    keeps what is in it.
Nothing here is skipped: a missing tool fails the test. PARTs (mode,
large-same-stamp, list-written-back, folder-in-its-place) run only those.
"""
import os
import shutil
import subprocess
import sys
import time

from corvel_process import (Session, answer_question, document_named, package_with_attachment, rows_of, session_screenshot,
                            wait_for_window)
from corvel_ui import check, press_in_active, run_parts, wait_for, window_titles, windows

PROGRAM = os.path.abspath(sys.argv[1])
FIXTURE = os.path.abspath(sys.argv[2])
QUESTION = "^Corvel 3$"
# A root Corvel kept from reading files it has no permission to, as any other user's is.
WITHOUT_READING_ANY_FILE = ["setpriv", "--inh-caps=-dac_override,-dac_read_search",
                            "--bounding-set=-dac_override,-dac_read_search"]


def new_session():
    session = Session(PROGRAM, {"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "false",
                                "CVAutosaveSeconds": "3600"})
    # The leak scan at exit is no part of saving; the other tests run it.
    session.env["ASAN_OPTIONS"] = "detect_leaks=0"
    return session


def start(session, path, prefix=()):
    session.log = open(os.path.join(session.root, "corvel-%d.log" % time.time_ns()), "w+")
    session.process = subprocess.Popen(list(prefix) + [PROGRAM, path], env=session.env, stdout=session.log,
                                       stderr=subprocess.STDOUT, cwd=session.root)
    return session.process


def add_row(session, name, topic):
    made = session.script("make", "", '{"new": "row", "at": {"location": "end", "of": "%s/children"}, '
                          '"withProperties": {"topic": "%s"}}' % (document_named(session, name), topic))
    return check(made[0] == 0, "a row %r made in %s: %s" % (topic, name, made[1]))


def cancel_question(session, what):
    """Whether Save's question came up; it is answered with Return (Cancel, the default)."""
    question = wait_for(lambda: windows(QUESTION), 30)
    if not check(question, "%s: Save asks; windows: %s\n%s" % (what, window_titles(), session.output())):
        return False
    session_screenshot(session, "%s.png" % what.replace(" ", "-"))
    for attempt in range(3):
        press_in_active(question[0], "Return")
        if wait_for(lambda: question[0] not in windows(QUESTION), 10):
            break
    return check(question[0] not in windows(QUESTION), "%s: Return answers the question" % what)


def saving_keeps_the_mode_another_program_gave_the_file(mode, may_read):
    what = "mode %04o%s" % (mode, "" if may_read else " unreadable")
    session = new_session()
    try:
        saved = os.path.join(session.root, "Saved.cv3")
        shutil.copy(FIXTURE, saved)
        process = start(session, saved, () if may_read else WITHOUT_READING_ANY_FILE)
        window = wait_for_window("Saved", process)
        if not check(window is not None, "%s: the outline opens:\n%s" % (what, session.output())):
            return
        add_row(session, "Saved.cv3", "my edit")
        time.sleep(1)
        before = open(saved, "rb").read()
        os.chmod(saved, mode)
        press_in_active(window, "ctrl+s")
        if may_read:
            check(wait_for(lambda: "my edit" in open(saved, "rb").read().decode(), 30),
                  "%s: Save writes the edit; windows: %s\n%s" % (what, window_titles(), session.output()))
            check(not windows(QUESTION), "%s: nothing is asked" % what)
        elif cancel_question(session, what):
            time.sleep(1)
            check(open(saved, "rb").read() == before, "%s: Cancel leaves the file as it was" % what)
        left = os.stat(saved).st_mode & 0o7777
        check(left == mode, "%s: the file keeps its mode, not %04o" % (what, left))
        check(process.poll() is None and "my edit" in rows_of(session, document_named(session, "Saved.cv3")),
              "%s: the edit is still open:\n%s" % (what, session.output()))
    finally:
        session.close()


def large_outline(path, rows):
    """The fixture with its first row repeated until it has that many top rows."""
    with open(FIXTURE) as f:
        xml = f.read()
    start_at = xml.index('<item id="ebpzy9dbdp5">')
    end = xml.index("</item>", start_at) + len("</item>")
    row = xml[start_at:end]
    copies = "".join(row.replace('id="ebpzy9dbdp5"', 'id="large%d"' % n) for n in range(rows))
    with open(path, "w") as f:
        f.write(xml[:end] + copies + xml[end:])


def save_asks_about_a_large_outline_changed_under_the_same_stamp(changed):
    """CHANGED: the file another program writes in place, "" for a flat outline of 52000 rows, else a file in a
    package whose attachment makes it over 16 MiB (its index, or the attachment)."""
    what = "large %s same stamp" % (changed or "flat outline")
    session = new_session()
    try:
        large = os.path.join(session.root, "Large.cv3")
        if changed:
            package_with_attachment(FIXTURE, large, "big.bin", b"attached " * (17 * 1024 * 1024 // 9 + 1))
        else:
            large_outline(large, 52000)
        target = os.path.join(large, changed) if changed else large
        size = sum(os.path.getsize(os.path.join(large, name)) for name in os.listdir(large)) if changed else os.path.getsize(large)
        check(size > 16 * 1024 * 1024, "%s: the outline is over 16 MiB: %d bytes" % (what, size))
        process = start(session, large)
        window = wait_for_window("Large", process, 120)
        if not check(window is not None, "%s: the outline opens:\n%s" % (what, session.output())):
            return
        add_row(session, "Large.cv3", "my edit")
        time.sleep(1)
        original = open(target, "rb").read()
        before = os.stat(target)
        theirs = (b"THEIRS" + original[6:] if changed == "big.bin"
                  else original.replace(b"Write the yearly report", b"Write the weekly report"))
        check(theirs != original and len(theirs) == len(original), "%s: the other program's version is as long" % what)
        with open(target, "r+b") as f:
            f.write(theirs)
        os.utime(target, ns=(before.st_atime_ns, before.st_mtime_ns))
        after = os.stat(target)
        check((after.st_ino, after.st_size, after.st_mtime_ns) == (before.st_ino, before.st_size, before.st_mtime_ns),
              "%s: the file keeps its inode, size and time" % what)
        press_in_active(window, "ctrl+s")
        if cancel_question(session, what):
            time.sleep(1)
        check(open(target, "rb").read() == theirs, "%s: the other program's version is not written over" % what)
        check(process.poll() is None and "my edit" in rows_of(session, document_named(session, "Large.cv3")),
              "%s: the edit is still open:\n%s" % (what, session.output()))
    finally:
        session.close()


def a_list_written_back_over_another_programs_version():
    """A list from another program, read, edited, and meanwhile rewritten by that program (sed -i); then Save
    To into it as tab-delimited text (the panel's format chosen by keys, its Replace taken)."""
    session = new_session()
    try:
        path = os.path.join(session.root, "List.txt")
        with open(path, "w") as f:
            f.write("alpha\n\tbeta\ngamma\n")
        process = start(session, path)
        window = wait_for_window("^List", process)
        if not check(window is not None, "the list opens:\n" + session.output()):
            return
        add_row(session, "List", "my edit")
        time.sleep(1)
        subprocess.run(["sed", "-i", "s/alpha/ALPHA/", path], check=True)
        theirs = open(path, "rb").read()

        def save_to(what):
            press_in_active(window, "ctrl+alt+s")
            panel = wait_for(lambda: windows("^Save To$"), 20)
            if check(panel, "%s: Save To shows its panel; windows: %s" % (what, window_titles())):
                press_in_active(panel[0], "Tab Tab Tab t Return")
                # The panel's own question: a file of that name is there.
                answer_question(session, "Return", "%s replace" % what)

        save_to("changed list")
        if answer_question(session, "Return", "changed list asked"):
            time.sleep(1)
        check(open(path, "rb").read() == theirs, "Cancel keeps the other program's version: %r" % open(path, "rb").read())
        save_to("changed list again")
        answer_question(session, "alt+s", "changed list saved anyway")
        check(wait_for(lambda: open(path, "rb").read() == b"alpha\n\tbeta\ngamma\nmy edit\n", 30),
              "Save Anyway writes the list with the edit: %r" % open(path, "rb").read())
        # Written back by Corvel itself: the next Save To writes unasked.
        add_row(session, "List", "later edit")
        time.sleep(1)
        save_to("list written by Corvel")
        check(wait_for(lambda: b"later edit" in open(path, "rb").read(), 30),
              "Corvel's own version is written over unasked; windows: %s" % window_titles())
        check(not windows(QUESTION), "nothing more is asked: %s" % window_titles())
        check(process.poll() is None, "Corvel is still running:\n" + session.output())
    finally:
        session.close()


def a_folder_put_where_the_file_was(name):
    """Another program puts a folder with a file in it where the open outline's file was: Save's question takes
    its second button (Alt+S) as a person would, and the folder keeps what is in it."""
    session = new_session()
    try:
        path = os.path.join(session.root, name)
        if name.endswith(".opml"):
            with open(path, "wb") as f:
                f.write(b'<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0"><head><title>Plans</title></head>'
                        b'<body><outline text="One"/></body></opml>\n')
        else:
            shutil.copy(FIXTURE, path)
        process = start(session, path)
        window = wait_for_window("^%s$" % name.replace(".", "\\."), process)
        if not check(window is not None, "%s opens:\n%s" % (name, session.output())):
            return
        add_row(session, name, "my edit")
        time.sleep(1)
        os.remove(path)
        os.mkdir(path)
        with open(os.path.join(path, "theirs.txt"), "w") as f:
            f.write("kept")
        press_in_active(window, "ctrl+s")
        what = "folder where %s was" % name
        if answer_question(session, "alt+s", what):
            time.sleep(2)
        session_screenshot(session, "%s-answered.png" % what.replace(" ", "-"))
        check(os.path.isdir(path) and os.listdir(path) == ["theirs.txt"],
              "%s: the folder keeps what is in it: %s" % (what, os.listdir(path) if os.path.isdir(path) else "a file now"))
        panel = wait_for(lambda: windows("^Save As$"), 10)
        check(panel, "%s: the second button offers Save As; windows: %s" % (what, window_titles()))
        if panel:
            press_in_active(panel[0], "Escape")
            check(wait_for(lambda: not windows("^Save As$"), 10), "%s: Escape closes the panel" % what)
        check(process.poll() is None and "my edit" in rows_of(session, document_named(session, name)),
              "%s: the edit is still open:\n%s" % (what, session.output()))
    finally:
        session.close()


def main():
    parts = {
        "mode": lambda: [saving_keeps_the_mode_another_program_gave_the_file(*case)
                         for case in ((0o000, True), (0o444, True), (0o000, False))],
        "large-same-stamp": lambda: [save_asks_about_a_large_outline_changed_under_the_same_stamp(changed)
                                     for changed in ("", "contents.xml", "big.bin")],
        "list-written-back": a_list_written_back_over_another_programs_version,
        "folder-in-its-place": lambda: [a_folder_put_where_the_file_was(name) for name in ("Plans.cv3", "Plans.opml")],
    }
    return run_parts(parts, ("xdotool", "gdbus", "Xvfb", "openbox", "xprop", "import", "setpriv"))


if __name__ == "__main__":
    sys.exit(main())
