#!/usr/bin/env python3
"""A large outline named at launch shows its first rows before the rest are
made, and nothing a person does at once meets part of it.

Usage: large_file_at_launch.py PROGRAM CVFIXTURE
Runs PROGRAM (the corvel executable) on the display and session bus this
script runs in (xvfb-run and dbus-run-session), under a window manager of
its own, on an outline CVFIXTURE writes, and acts the moment its window
shows, with real X key events into whatever has the focus and real signals:
  - its first rows are painted before all rows are read (the application's
    own trace), and Select All typed at once selects every row of the file;
  - a new row typed at once lands in the whole outline: every row of the
    file is still there beside it;
  - Ctrl+W at once closes the window, and Corvel, its last window closed,
    ends cleanly; SIGTERM at once ends it as at any other time; neither
    changes the file;
  - the same outline as Corvel saves it scrolled down (with its attachments
    list): the first frame already shows the rows at the saved scroll
    position, before all rows are read, and the frame once all are read
    shows the same rows; Select All typed at once selects every row;
  - saved scrolled to its end, where the rows above the position are
    every line of the outline (its top rows, all collapsed): the first
    frame shows its last rows before the rows hidden in them are made, the
    frame once all are read the same rows, and Select All typed at once
    selects every top row;
  - opened from the Open panel over an untitled outline, it takes the keys
    typed while it is read, and the outline behind the panel none of them;
  - the same outline saved hoisted to a row well inside the file: the first
    frame, before all rows are read, shows the hoisted row's children (the
    row's title above them), the frame once all are read the same rows, and
    a row typed at once lands below the hoisted row in the whole outline.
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
import xml.etree.ElementTree as ElementTree

from corvel_ui import (check, corvel_script, finish, missing_tool, output_of, press, private_user,
                       start_window_manager, stop, type_text, wait_for, window_titles, windows, write_settings)

PROGRAM = os.path.abspath(sys.argv[1])
CVFIXTURE = os.path.abspath(sys.argv[2])
ROWS = 20000


def rows_of(path):
    """Rows at the top and in all of the file."""
    top = total = depth = 0
    for event, element in ElementTree.iterparse(path, events=("start", "end")):
        if not element.tag.endswith("}item"):
            continue
        if event == "start":
            depth += 1
            total += 1
            top += depth == 1
        else:
            depth -= 1
            element.clear()
    return top, total


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def start(root, *files):
    env = private_user(root)
    env["CORVEL_TRACE_FIRST_ROWS"] = "1"
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    # No release notes and nothing reopened: the file's window is the only one.
    write_settings(env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "999.0", "CVReOpenOutlinesOnLaunch": "false",
                                            "CVNewOutlineOnLaunch": "true"})
    log = open(os.path.join(root, "corvel.log"), "w+")
    process = subprocess.Popen([PROGRAM] + list(files), env=env, stdout=log, stderr=subprocess.STDOUT, cwd=root)
    return env, process, log


def title_of(fixture):
    """The file's window title; a window scrolled since its last save shows a diamond first.
    The diamond itself, not an escape: xdotool's regular expressions know none."""
    return "^(\u25c7 )?%s" % re.escape(os.path.basename(fixture))


def window_shown(process, fixture):
    """Waits for the file's window, polling often: the keys follow at once."""
    deadline = time.time() + 60
    while time.time() < deadline and process.poll() is None:
        if windows(title_of(fixture)):
            return True
        time.sleep(0.02)
    return False


def status_at_end(process):
    """The exit status once the process has ended by itself, None if it goes on."""
    try:
        return process.wait(60)
    except subprocess.TimeoutExpired:
        return None


def script(env, *arguments):
    status, output = corvel_script(PROGRAM, env, *arguments)
    return json.loads(output) if status == 0 else "error %d: %s" % (status, output)


def at_launch(fixture, act, then):
    root = tempfile.mkdtemp(prefix="corvel-large-")
    env, process, log = start(root, fixture)
    try:
        check(window_shown(process, fixture), "the outline's window shows; windows: %s\n%s" % (window_titles(), output_of(log)))
        act(process)
        then(env, process, log)
    finally:
        stop(process)
        shutil.rmtree(root, ignore_errors=True)


def from_the_open_panel(fixture, top):
    """Opened from the Open panel over an untitled outline, and typed into at once."""
    root = tempfile.mkdtemp(prefix="corvel-large-")
    env, process, log = start(root)
    try:
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens; windows: %s\n%s" % (window_titles(), output_of(log)))
        time.sleep(1.0)
        press("Escape")
        press("ctrl+o")
        panel = wait_for(lambda: windows("^Open"))
        check(panel is not None, "Ctrl+O brings the Open panel; windows: %s" % window_titles())
        time.sleep(1.0)
        type_text(fixture)
        # Return opens the file; the keys after it are typed while it is read,
        # once the panel has gone and the window manager has handed the focus
        # back to the outline behind it.
        press("Return")
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "Return", "type", "--delay", "20", "typed at once"], check=False)
        press("Escape")
        check(wait_for(lambda: windows(r"big\.cv3"), 120) is not None, "the file's window shows: %s" % window_titles())
        time.sleep(1.5)
        names = script(env, "get", "documents/name")
        names = names if isinstance(names, list) else []
        rows = lambda name: script(env, "get", "documents[%d]/rows/topic" % (names.index(name) + 1)) if name in names else names
        big = rows("big.cv3")
        check(isinstance(big, list) and len(big) == top + 1 and "typed at once" in big,
              "the keys typed while it was read make a row of the opened outline: %s, %s" % (
                  names, big[-3:] if isinstance(big, list) else big))
        untitled = rows("Untitled")
        check(untitled == [""], "the outline behind the panel takes none of them: %s" % (untitled,))
        check(process.poll() is None, "Corvel is still running:\n" + output_of(log))
    finally:
        stop(process)
        shutil.rmtree(root, ignore_errors=True)


def seconds_in_trace(log, what):
    found = re.search(r"corvel: %s \(.*\): ([0-9.]+) s after" % what, output_of(log))
    return float(found.group(1)) if found else None


def first_line_in_trace(log, what):
    """The first line of the outline a traced paint showed."""
    found = re.search(r"corvel: %s \([0-9]+ rows from line ([0-9]+)," % what, output_of(log))
    return int(found.group(1)) if found else None


def first_rows_before_the_rest(log, last):
    """Waits for the trace's line `last` (it comes once all rows are read); the first rows were painted before."""
    check(wait_for(lambda: seconds_in_trace(log, last) is not None, 120), "the trace says %s:\n%s" % (last, output_of(log)))
    painted, read = seconds_in_trace(log, "first rows painted"), seconds_in_trace(log, "all rows read")
    check(painted is not None and read is not None and painted < read,
          "the first rows are painted (%s s) before all rows are read (%s s)" % (painted, read))


def saved_scrolled(fixture, path, y):
    """The outline as Corvel writes it after a person scrolled its window down."""
    with open(fixture, "rb") as f:
        data = f.read()
    editor = b'  <attachments/>\n  <editor scroll-position="{0, %d}"/>\n  <columns>' % y
    with open(path, "wb") as f:
        f.write(data.replace(b"  <columns>", editor, 1))


def saved_hoisted(fixture, path):
    """The outline as Corvel writes it hoisted to a row with children about a fifth into the file:
    that row's identifier, topic and children's topics."""
    top, _ = rows_of(fixture)
    tops = depth = 0
    path_of = []
    chosen = None
    for event, element in ElementTree.iterparse(fixture, events=("start", "end")):
        if not element.tag.endswith("}item"):
            continue
        if event == "start":
            depth += 1
            tops += depth == 1
            path_of.append(element)
            continue
        depth -= 1
        path_of.pop()
        children = [child for child in element if child.tag.endswith("}children")]
        rows = list(children[0]) if children else []
        if chosen is None and depth == 1 and tops >= top // 5 and rows:
            topic = lambda row: "".join(row.find("{*}values").find("{*}text").itertext())
            chosen = (element.get("id"), topic(element), [topic(row) for row in rows])
        if depth == 0:
            element.clear()
    identifier, topic, children = chosen
    with open(fixture, "rb") as f:
        data = f.read()
    editor = b'  <attachments/>\n  <editor>\n    <hoisted-rows ids="%s"/>\n  </editor>\n  <columns>' % identifier.encode()
    with open(path, "wb") as f:
        f.write(data.replace(b"  <columns>", editor, 1))
    return identifier, topic, children


def rows_painted_in_trace(log, what):
    """How many rows a traced paint showed, and from which line."""
    found = re.search(r"corvel: %s \(([0-9]+) rows from line ([0-9]+)," % what, output_of(log))
    return (int(found.group(1)), int(found.group(2))) if found else None


def main():
    if missing_tool("xdotool", "openbox"):
        return 1
    work = tempfile.mkdtemp(prefix="corvel-large-fixture-")
    fixture = os.path.join(work, "big.cv3")
    subprocess.run([CVFIXTURE, str(ROWS), fixture], check=True, stdout=subprocess.DEVNULL)
    top, total = rows_of(fixture)
    unchanged = digest(fixture)
    manager = start_window_manager()
    try:
        def selected_all(env, process, log):
            first_rows_before_the_rest(log, "all rows read")
            selected = wait_for(lambda: (lambda n: n if isinstance(n, int) and n >= top else None)(
                script(env, "count", "documents[1]/selectedRows")), 20)
            check(selected == top, "Select All typed at once selects all %d shown rows of the file: %s" % (top, selected))
            check(process.poll() is None, "Corvel is still running:\n" + output_of(log))
        at_launch(fixture, lambda process: press("ctrl+a"), selected_all)

        def typed_row(env, process, log):
            time.sleep(1.0)
            rows = wait_for(lambda: (lambda n: n if isinstance(n, int) and n > top else None)(
                script(env, "count", "documents[1]/rows")), 60)
            check(rows == top + 1, "the row typed at once joins all %d top rows of the file: %s" % (top, rows))
            topics = script(env, "get", "documents[1]/rows/topic")
            check(isinstance(topics, list) and "typed at once" in topics,
                  "the typed text is a row of the outline: %s" % (topics[:5] if isinstance(topics, list) else topics))
            check(process.poll() is None, "Corvel is still running:\n" + output_of(log))

        def type_row(process):
            subprocess.run(["xdotool", "key", "Return", "type", "--delay", "20", "typed at once"], check=False)
            press("Escape")
        at_launch(fixture, type_row, typed_row)

        def closed(env, process, log):
            check(wait_for(lambda: not windows(title_of(fixture)), 60), "Ctrl+W typed at once closes the window: %s" % window_titles())
            # The last document window closed, Corvel quits as it always does then.
            status = status_at_end(process)
            check(status == 0, "closing at once ends Corvel cleanly (status %s):\n%s" % (status, output_of(log)))
            check(digest(fixture) == unchanged, "the file closed at once is as it was")
        at_launch(fixture, lambda process: press("ctrl+w"), closed)

        def ended(env, process, log):
            status = status_at_end(process)
            check(status == 0, "SIGTERM at once ends Corvel cleanly (status %s):\n%s" % (status, output_of(log)))
            check(digest(fixture) == unchanged, "the file of a Corvel ended at once is as it was")
        at_launch(fixture, lambda process: process.send_signal(signal.SIGTERM), ended)

        # Scrolled down far enough to be well away from the top, near enough for
        # the lines above the position, at their smallest height, and a screen
        # to be fewer than the outline's.
        scrolled = os.path.join(work, "scrolled.cv3")
        saved_scrolled(fixture, scrolled, 1500)

        def shown_in_place(env, process, log):
            first_rows_before_the_rest(log, "rows painted once all are read")
            first, whole = first_line_in_trace(log, "first rows painted"), first_line_in_trace(log, "rows painted once all are read")
            check(first is not None and first > 20, "the first frame shows the rows at the saved position, not the top: line %s" % first)
            check(first == whole, "the frame once all rows are read shows the same rows: from line %s, first %s" % (whole, first))
        at_launch(scrolled, lambda process: None, shown_in_place)
        at_launch(scrolled, lambda process: press("ctrl+a"), selected_all)

        at_end = os.path.join(work, "at_end.cv3")
        saved_scrolled(fixture, at_end, 10 ** 7)

        def shown_at_the_end(env, process, log):
            first_rows_before_the_rest(log, "rows painted once all are read")
            first, whole = first_line_in_trace(log, "first rows painted"), first_line_in_trace(log, "rows painted once all are read")
            check(first is not None and first > top // 2, "the first frame shows the last rows, not the top: line %s of %d" % (first, top))
            check(first == whole, "the frame once all rows are read shows the same rows: from line %s, first %s" % (whole, first))
        at_launch(at_end, lambda process: None, shown_at_the_end)
        at_launch(at_end, lambda process: press("ctrl+a"), selected_all)
        from_the_open_panel(fixture, top)

        hoisted = os.path.join(work, "hoisted.cv3")
        identifier, topic, children = saved_hoisted(fixture, hoisted)

        def hoisted_first(env, process, log):
            first_rows_before_the_rest(log, "rows painted once all are read")
            first, whole = rows_painted_in_trace(log, "first rows painted"), rows_painted_in_trace(log, "rows painted once all are read")
            check(first == (len(children), 0), "the first frame shows the %d rows below the hoisted row: %s" % (len(children), first))
            check(first == whole, "the frame once all rows are read shows the same rows: %s, first %s" % (whole, first))
            shown = script(env, "get", "documents[1]/scriptHoistedItems/topic")
            check(shown == [topic], "the outline is hoisted to the row saved hoisted (%s): %s" % (topic, shown))
        at_launch(hoisted, lambda process: None, hoisted_first)

        def typed_below_hoisted(env, process, log):
            first_rows_before_the_rest(log, "all rows read")
            below = wait_for(lambda: (lambda t: t if isinstance(t, list) and len(t) > len(children) else None)(
                script(env, "get", "documents[1]/scriptHoistedItems[1]/rows/topic")), 60)
            check(below == children + ["typed at once"],
                  "the row typed at once follows the hoisted row's %d rows: %s" % (len(children), below))
            rows = script(env, "count", "documents[1]/allRows")
            check(rows == total + 1, "beside every row of the file, %d: %s" % (total, rows))
            check(process.poll() is None, "Corvel is still running:\n" + output_of(log))
        at_launch(hoisted, type_row, typed_below_hoisted)
    finally:
        manager.terminate()
        manager.wait()
        shutil.rmtree(work, ignore_errors=True)
    print("%d top rows, %d rows" % (top, total))
    return finish()


if __name__ == "__main__":
    sys.exit(main())
