#!/usr/bin/env python3
"""The panel shown while a long operation holds the window, as a screen reader hears it.

Usage: long_operation.py PROGRAM FIXTURE
Writes an outline of many collapsed rows with FIXTURE's styles
(tests/accessibility/fixtures/rows.cv3) and opens it under a window manager.
Outline > Expand All (Ctrl+( ) takes long enough for the window to draw its
busy panel ("Expanding" beside a spinner; a screenshot keeps it). While the
operation still holds the program, the reader is told the panel shows and
hears its title, carried in the event itself (the program cannot answer
questions until it is done); afterwards the panel reads as a progress bar
named "Expanding", no longer showing or busy.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, outline_of_parents, press, pump, run_on_outline, wait_for

# Enough rows that expanding them all takes well over the half second the panel waits for.
PARENTS, CHILDREN = 2000, 100
ROWS = PARENTS * (CHILDREN + 1)
SHOTS = tempfile.mkdtemp(prefix="corvel-long-operation-")


def expand_all(app, tree):
    if not check(activate("long"), "the document window shows"):
        return
    pump(1.0)
    heard = []
    # Only what the event carries: the source's own name and role would be questions the busy program
    # answers only when it is done.
    pyatspi.Registry.registerEventListener(
        lambda event: heard.append((event.type, event.detail1, event.any_data, event.source)),
        "object:property-change:accessible-name", "object:state-changed:showing")
    pump(0.5)
    del heard[:]
    press("ctrl+parenleft")
    pump(1.0)
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "expanding.png")], capture_output=True)
    done = wait_for(lambda: pump(0.2) or tree.childCount == ROWS, 120)
    check(done, "Expand All shows every row: %d" % tree.childCount)
    pump(1.0)
    named = [source for kind, _, data, source in heard
             if kind == "object:property-change:accessible-name" and data == "Expanding"]
    check(named, "while Expand All works the reader hears the panel's title in the event: %r" %
          [(kind, detail, data) for kind, detail, data, _ in heard][:12])
    shown = [source for kind, detail, _, source in heard if kind == "object:state-changed:showing" and detail == 1]
    panels = [source for source in shown if source.getRole() == pyatspi.ROLE_PROGRESS_BAR]
    check(panels, "the reader is told a progress bar shows: %r" %
          [(source.getRoleName(), source.name) for source in shown])
    if panels:
        panel = panels[0]
        check(panel.name == "Expanding", "the progress bar is named by its title: %r" % panel.name)
        check(named and named[0] == panel, "the title heard is the progress bar's")
        state = panel.getState()
        check(not state.contains(pyatspi.STATE_SHOWING) and not state.contains(pyatspi.STATE_BUSY),
              "once done the panel reads neither showing nor busy")
    print("screenshot in", SHOTS)


if __name__ == "__main__":
    sys.argv[2] = outline_of_parents(sys.argv[2], PARENTS, CHILDREN, "long")
    sys.exit(run_on_outline(expand_all, window_manager=True))
