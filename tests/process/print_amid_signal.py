#!/usr/bin/env python3
"""Printing a large outline to a PDF file through the print dialog, as a person prints it.

Usage: print_amid_signal.py PROGRAM FIXTURE [PART...]
Runs PROGRAM (the corvel executable) under a window manager on the display
and session bus this script runs in (xvfb-run and dbus-run-session), each
time with settings and data of its own: Ctrl+P on an edited outline of many
pages, the preview's Print pressed, the print dialog's Print to File (PDF)
taken with Return. Checks:
  - SIGTERM and SIGHUP amid the pages end Corvel, status 0, with no PDF left
    behind as if it were whole, and the next start offers the edit back;
  - the pages are drawn under a panel that counts them, and Escape there
    stops the print between pages: no PDF, no alert, Corvel still running
    and answering, the edit still there;
  - a script command sent amid the pages is told Corvel is busy printing,
    and the print ends whole over the outline as it was.
Nothing here is skipped: a missing tool fails the test. PARTs (signals,
cancel, script) run only those.
"""
import json
import os
import signal
import subprocess
import sys
import time

import session_end
from session_end import (answer_alerts, ends_by_itself, gdb_noting, large_outline_opened_with_an_edit,
                         new_session, press_in_active)
from corvel_process import document_named, wait_for_window
from corvel_ui import check, click, descendants, run_parts, screenshot, showing, wait_for, windows

# Some hundreds of pages.
ROWS = 5000
# Pages drawn before the signal, or before the panel is looked at.
PAGES_FIRST = 20
SETTINGS = {"CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "true", "CVAutosaveSeconds": "3600"}
SHOTS = os.environ.get("CORVEL_SCREENSHOTS") or None


def application_of(process):
    """Corvel's accessible application, by its process."""
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    return next((app for app in desktop if app is not None and app.get_process_id() == process.pid), None)


def print_to_a_pdf_file(session, process, what):
    """Ctrl+P in Large's window, Print in the preview (a click), Return in the print dialog: the PDF's path, or
    None when a step did not come."""
    import pyatspi
    press_in_active(wait_for_window("Large", process), "ctrl+p")
    preview = wait_for_window('^Print .*Large', process, 60)
    if not check(preview is not None, "%s: the print preview opens" % what):
        return None
    app = wait_for(lambda: application_of(process), 30)
    if not check(app is not None, "%s: Corvel is seen by the reader's bus" % what):
        return None
    button = wait_for(lambda: next((n for n in descendants(app) if n.getRole() == pyatspi.ROLE_PUSH_BUTTON
                                    and n.name == "Print" and showing(n)), None), 30)
    if not check(button is not None, "%s: the preview shows its Print button" % what):
        return None
    time.sleep(1)
    click(button)
    dialog = wait_for(lambda: next(iter(windows("^Print$")), None), 30)
    if not check(dialog is not None, "%s: the print dialog opens" % what):
        return None
    # No printer here: Print to File (PDF), into the home folder under the document's name. A key sent while the
    # machine is loaded can be lost on its way; a person would press again.
    for attempt in range(3):
        press_in_active(dialog, "Return")
        if wait_for(lambda: dialog not in windows("^Print$"), 10):
            break
    if not check(dialog not in windows("^Print$"), "%s: Return in the print dialog prints" % what):
        return None
    return os.path.join(session.root, "Large.pdf")


def pdfs_in(session):
    return sorted(name for name in os.listdir(session.root) if name.lower().endswith(".pdf"))


def a_signal_amid_the_pages(how):
    """HOW after PAGES_FIRST pages ends Corvel, status 0, nothing left as a whole PDF, the edit offered back."""
    what = "%s amid the pages of a print" % how.name
    session = new_session(SETTINGS)
    session.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    try:
        opened = large_outline_opened_with_an_edit(session, ROWS, "kept past the print")
        if not opened:
            return
        large, large_bytes, process = opened
        watching = gdb_noting(process, session.root, {},
                              "handle %(signal)s nostop noprint pass\n"
                              "break CVPrintingOutlineView::drawPage\n"
                              "ignore $bpnum %(ignored)d\n"
                              "commands\nsilent\necho begun\\n\nshell kill -s %(name)s %(pid)d\ndelete\ncontinue\nend\n"
                              % {"signal": how.name, "name": how.name[3:], "pid": process.pid,
                                 "ignored": PAGES_FIRST})
        if not check(watching is not None, "%s: gdb watches Corvel" % what):
            return
        gdb, reader, lines = watching
        if print_to_a_pdf_file(session, process, what) is None:
            return
        check(ends_by_itself(process, 120), "%s ends Corvel by itself" % what)
        check(process.returncode == 0, "%s: exit status 0, not %s:\n%s" % (what, process.returncode, session.output()))
        gdb.wait(60)
        reader.join(60)
        check("begun" in lines, "%s: the signal came amid the pages: %s" % (what, lines))
        check(pdfs_in(session) == [], "%s: no PDF is left as if whole: %s" % (what, pdfs_in(session)))
        with open(large, "rb") as f:
            check(f.read() == large_bytes, "%s: the outline's file is untouched" % what)

        process = session.start()
        if not check(answer_alerts(['^Backup of "Large.cv3"$'], process, 120, patience=60),
                     "%s: the backup is offered" % what):
            return
        document = document_named(session, "Large.cv3")
        last = wait_for(lambda: (lambda r: r if r[0] == 0 and r[1] != "null" else None)(
            session.script("get", "%s/rows[-1]/topic" % document)), 120)
        check(last is not None and last[1] == '"kept past the print"', "%s: the edit is back: %s" % (what, last))
    finally:
        session.close()


def held_amid_the_pages(process, session, go):
    """gdb on Corvel, which says "held" after PAGES_FIRST pages and waits there until the file go exists."""
    return gdb_noting(process, session.root, {},
                      "set breakpoint pending on\nbreak CVPrintProgressPanel::pageDrawn\n"
                      "ignore $bpnum %(ignored)d\n"
                      "commands\nsilent\necho held\\n\nshell until [ -e %(go)s ]; do sleep 0.1; done\n"
                      "delete $bpnum\ncontinue\nend\n" % {"ignored": PAGES_FIRST, "go": go})


def escape_in_the_panel_cancels_the_print():
    """The print's panel counts the pages; Escape there stops the print between pages and drops what was drawn."""
    what = "Escape in the print's panel"
    session = new_session(SETTINGS)
    session.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    try:
        opened = large_outline_opened_with_an_edit(session, ROWS, "kept past the cancel")
        if not opened:
            return
        large, large_bytes, process = opened
        # Corvel is held after some pages until the Escape is on its way, so the print cannot end first.
        go = os.path.join(session.root, "escape-sent")
        watching = held_amid_the_pages(process, session, go)
        if not check(watching is not None, "%s: gdb watches Corvel" % what):
            return
        gdb, reader, lines = watching
        if print_to_a_pdf_file(session, process, what) is None:
            return
        panel = wait_for(lambda: next(iter(windows("^Printing .*Large")), None), 120)
        if not check(panel is not None, "%s: a panel shows the print going on: %s" % (what, lines)):
            return
        check(wait_for(lambda: "held" in lines, 120), "%s: Corvel is amid the pages: %s" % (what, lines))
        if SHOTS:
            screenshot(SHOTS, "print-panel")
        subprocess.run(["xdotool", "windowactivate", "--sync", panel], capture_output=True)
        subprocess.run(["xdotool", "key", "Escape"], capture_output=True)
        open(go, "w").close()
        check(wait_for(lambda: not windows("^Printing .*Large") and not windows("^Print"), 60),
              "%s: the panel and the preview go" % what)
        if SHOTS:
            screenshot(SHOTS, "after-cancel")
        check(process.poll() is None, "%s: Corvel is still running:\n%s" % (what, session.output()))
        check(pdfs_in(session) == [], "%s: nothing is printed: %s" % (what, pdfs_in(session)))
        check(windows("Nothing was printed") == [], "%s: no failure is told" % what)
        document = document_named(session, "Large.cv3")
        last = session.script("get", "%s/rows[-1]/topic" % document)
        check(last == (0, '"kept past the cancel"'), "%s: Corvel answers, the edit still there: %s" % (what, last))
        check(wait_for_window("Large", process, 10) is not None, "%s: the outline's window is still open" % what)
    finally:
        session.close()


def a_script_amid_the_pages():
    """A script command sent while the pages are drawn is told Corvel is busy printing; the print ends whole, and the
    outline it printed is as it was."""
    import threading
    what = "A script amid the pages of a print"
    session = new_session(SETTINGS)
    session.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    try:
        opened = large_outline_opened_with_an_edit(session, ROWS, "printed whole")
        if not opened:
            return
        large, large_bytes, process = opened
        document = document_named(session, "Large.cv3")
        # Corvel is held after some pages until the command is on the bus, so it comes amid the pages.
        go = os.path.join(session.root, "script-sent")
        watching = held_amid_the_pages(process, session, go)
        if not check(watching is not None, "%s: gdb watches Corvel" % what):
            return
        gdb, reader, lines = watching
        pdf = print_to_a_pdf_file(session, process, what)
        if pdf is None:
            return
        if not check(wait_for(lambda: "held" in lines, 120), "%s: Corvel is amid the pages: %s" % (what, lines)):
            return
        answer = []
        client = threading.Thread(target=lambda: answer.append(session.script("delete", "%s/rows" % document)))
        client.start()
        time.sleep(2)
        open(go, "w").close()
        client.join(90)
        check(answer and answer[0][0] != 0 and "busy printing" in answer[0][1],
              "%s is told Corvel is busy printing: %s" % (what, answer))
        check(wait_for(lambda: not windows("^Printing .*Large") and os.path.exists(pdf), 240),
              "%s: the print ends, its PDF written" % what)
        check(process.poll() is None, "%s: Corvel is still running:\n%s" % (what, session.output()))
        last = session.script("get", "%s/rows[-1]/topic" % document)
        check(last == (0, '"printed whole"'), "%s: the outline is as it was printed: %s" % (what, last))
    finally:
        session.close()


def main():
    parts = {
        "signals": lambda: [a_signal_amid_the_pages(how) for how in (signal.SIGTERM, signal.SIGHUP)],
        "cancel": escape_in_the_panel_cancels_the_print,
        "script": a_script_amid_the_pages,
    }
    return run_parts(parts, ("xdotool", "gdbus", "Xvfb", "openbox", "xprop", "import", "gdb"))


if __name__ == "__main__":
    sys.exit(main())
