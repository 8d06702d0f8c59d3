#!/usr/bin/env python3
"""The panel shown while a long operation holds the window, as a screen reader hears it.

Usage: long_operation.py PROGRAM FIXTURE
Writes an outline of many collapsed rows with FIXTURE's styles
(tests/accessibility/fixtures/rows.cv3) and opens it under a window manager.
Outline > Expand All (Ctrl+( ) holds the window; the program is then let run
only a few milliseconds in every tenth of a second, as on a machine many
times slower, so the operation outlasts the half second the busy panel waits
for however fast the build is. Once half a second has passed, and not before,
the panel ("Expanding" beside a spinner) shows and the reader is told so and
hears its title, carried in the event itself (the program cannot answer
questions until it is done); a screenshot is taken as it fades in. Then the
program runs freely to the end; afterwards the panel reads as a progress bar
named "Expanding", no longer showing or busy.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

import pyatspi

from corvel_ui import activate, check, outline_of_parents, press, pump, run_on_outline, wait_for

# Far more work than the program is let do in the half second.
PARENTS, CHILDREN = 500, 100
ROWS = PARENTS * (CHILDREN + 1)
SHOTS = tempfile.mkdtemp(prefix="corvel-long-operation-")
RUN, PERIOD = 0.002, 0.1


def hold_back(pid, enough, seconds=60):
    """Lets the process run RUN seconds in every PERIOD until enough() is true (true) or seconds pass (false).

    It is left stopped; the caller continues it.
    """
    deadline = time.time() + seconds
    while time.time() < deadline:
        os.kill(pid, signal.SIGCONT)
        time.sleep(RUN)
        os.kill(pid, signal.SIGSTOP)
        pump(PERIOD - RUN)
        if enough():
            return True
    return False


def expand_all(app, tree):
    if not check(activate("long"), "the document window shows"):
        return
    pump(1.0)
    heard = []
    # Only what the event carries: the source's own name and role would be questions the busy program
    # answers only when it is done.
    pyatspi.Registry.registerEventListener(
        lambda event: heard.append((event.type, event.detail1, event.any_data, event.source, time.time())),
        "object:property-change:accessible-name", "object:state-changed:showing")
    pump(0.5)
    del heard[:]

    def titled():
        return [(source, when) for kind, _, data, source, when in heard
                if kind == "object:property-change:accessible-name" and data == "Expanding"]

    def faded_in():  # a quarter second after it shows
        named = titled()
        return named and time.time() - named[0][1] > 0.4

    pid = app.get_process_id()
    pressed = time.time()
    press("ctrl+parenleft")
    try:
        held = hold_back(pid, faded_in)
        # Taken while the program is stopped.
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "expanding.png")], capture_output=True)
    finally:
        os.kill(pid, signal.SIGCONT)
    check(held, "while Expand All works the reader hears the panel's title in the event: %r" %
          [(kind, detail, data) for kind, detail, data, _, _ in heard][:12])
    done = wait_for(lambda: pump(0.2) or tree.childCount == ROWS, 120)
    check(done, "Expand All shows every row: %d" % tree.childCount)
    pump(1.0)
    named = titled()
    if named:
        check(named[0][1] - pressed >= 0.5, "the panel waits half a second: heard after %.2f s" %
              (named[0][1] - pressed))
    shown = [source for kind, detail, _, source, _ in heard if kind == "object:state-changed:showing" and detail == 1]
    panels = [source for source in shown if source.getRole() == pyatspi.ROLE_PROGRESS_BAR]
    check(panels, "the reader is told a progress bar shows: %r" %
          [(source.getRoleName(), source.name) for source in shown])
    if panels:
        panel = panels[0]
        check(panel.name == "Expanding", "the progress bar is named by its title: %r" % panel.name)
        check(named and named[0][0] == panel, "the title heard is the progress bar's")
        state = panel.getState()
        check(not state.contains(pyatspi.STATE_SHOWING) and not state.contains(pyatspi.STATE_BUSY),
              "once done the panel reads neither showing nor busy")
    print("screenshot in", SHOTS)


if __name__ == "__main__":
    sys.argv[2] = outline_of_parents(sys.argv[2], PARENTS, CHILDREN, "long")
    sys.exit(run_on_outline(expand_all, window_manager=True))
