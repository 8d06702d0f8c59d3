#!/usr/bin/env python3
"""A command that puts up an alert, chosen through the reader's press on its menu item.

Usage: recording_alert.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3) under a window
manager with no sound server, so no input device, and Outline > Start Recording
alerts that it cannot connect to one. The reader's press on
the item, with its menu closed and again with it open, is answered at once
(the reader's call does not wait on the alert), the alert shows on the
accessibility bus with its message, and its OK, pressed by the reader, takes
it away.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import activate, check, click, descendants, pump, run_on_outline, showing, wait_for

SHOTS = os.environ.get("CORVEL_SHOTS", tempfile.gettempdir())
MESSAGE = "Unable to connect to the selected audio input device."


def menu_bar(app):
    return pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR and showing(n))


def outline_menu(app):
    """(the menu bar's Outline title, its menu)."""
    opener = pyatspi.findDescendant(menu_bar(app), lambda n: n is not None and n.name == "Outline", True)
    return opener, opener and opener.getChildAtIndex(0)


def start_item(menu):
    return next((menu.getChildAtIndex(i) for i in range(menu.childCount)
                 if menu.getChildAtIndex(i).name == "Start Recording"), None)


def alert_of(app):
    """The alert showing in the application, if any."""
    return next((n for n in descendants(app) if n.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)
                 and showing(n)), None)


def said(node):
    return " ".join(n.name or "" for n in descendants(node)) + " " + (node.description or "")


def press_start(app, opened):
    """The reader's press on Start Recording, its menu closed or first opened with a click."""
    if not check(activate("reader"), "the document window shows"):
        return False
    pump(1.0)
    opener, menu = outline_menu(app)
    if not check(menu is not None, "the menu bar has Outline"):
        return False
    if opened:
        click(opener)
        check(wait_for(lambda: showing(menu), 10), "a click on Outline opens it")
        pump(1.0)
    item = start_item(menu)
    if not check(item is not None and item.getState().contains(pyatspi.STATE_ENABLED),
                 "Outline has Start Recording, enabled (%s menu)" % ("open" if opened else "closed")):
        return False
    try:
        answered = item.queryAction().doAction(0)
        error = None
    except Exception as e:  # the bus's own time-out: the call got no reply
        answered, error = False, e
    check(answered, "the reader's press (%s menu) is answered: %r" % ("open" if opened else "closed", error))
    return True


def recording_alert(app, tree):
    for opened in (False, True):
        if not press_start(app, opened):
            return
        alert = wait_for(lambda: alert_of(app), 20)
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "recording-alert-%d.png" % opened)],
                       capture_output=True)
        if not check(alert is not None, "the alert shows on the bus"):
            return
        check(MESSAGE in said(alert), "the alert reads its message: %r" % said(alert))
        ok = next((n for n in descendants(alert) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "OK"), None)
        if not check(ok is not None, "the alert has its OK button"):
            return
        try:
            ok.queryAction().doAction(0)
        except Exception as e:
            check(False, "the reader's press on OK is answered: %r" % e)
        check(wait_for(lambda: alert_of(app) is None, 20), "OK takes the alert away")
        pump(1.0)


if __name__ == "__main__":
    # No sound server, so no input device, wherever the test runs.
    os.environ["PULSE_SERVER"] = "unix:" + os.path.join(tempfile.gettempdir(), "no-sound-server")
    sys.exit(run_on_outline(recording_alert, window_manager=True))
