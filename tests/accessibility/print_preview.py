#!/usr/bin/env python3
"""File > Print on a long outline: the preview shows before its pages are all laid out, and answers keys.

Usage: print_preview.py PROGRAM FIXTURE
Writes an outline of many rows with FIXTURE's styles and opens it under a
window manager. Printed to a PDF by a script, it has some hundreds of pages.
Ctrl+P shows the print panel while most of those pages are still to come:
its page count ("/ N" beside the page field) is smaller than the PDF's.
Escape then closes the panel at once, and the window answers the next key
(Ctrl+P shows the panel again, Escape closes it).
Run it inside dbus-run-session and xvfb-run.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import (activate, check, missing_tool, outline_of_parents, press, pump, run_on_outline, showing,
                       wait_for)

ROWS = 10000
SHOTS = tempfile.mkdtemp(prefix="corvel-print-preview-")


def print_panel(app):
    """The print panel showing, else None."""
    for index in range(app.childCount):
        window = app.getChildAtIndex(index)
        if window is not None and (window.name or "").startswith("Print") and showing(window):
            return window
    return None


def pages_counted(panel):
    """The page count the panel shows beside its page field, else None."""
    label = pyatspi.findDescendant(panel, lambda n: n is not None and n.getRole() == pyatspi.ROLE_LABEL
                                   and re.match(r"^/ \d+$", n.name or ""))
    return int(label.name[2:]) if label is not None else None


def pdf_pages(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    found = re.search(r"^Pages:\s+(\d+)", out, re.M)
    return int(found.group(1)) if found else 0


def preview_of_a_long_outline(app, tree):
    pdf = os.path.join(SHOTS, "long.pdf")
    printed = subprocess.run([sys.argv[1], "--script", "print", "orderedDocuments[1]", json.dumps({"ToFile": pdf})],
                             capture_output=True, text=True, timeout=600)
    total = pdf_pages(pdf)
    if not check(total > 100, "the outline prints to a PDF of many pages: %d (%s)"
                 % (total, (printed.stdout + printed.stderr).strip())):
        return
    if not check(activate("long"), "the document window shows"):
        return
    pump(0.5)
    press("ctrl+p")
    panel = wait_for(lambda: print_panel(app), 120)
    if not check(panel is not None, "Ctrl+P shows the print panel"):
        return
    first = wait_for(lambda: pages_counted(panel), 20)
    subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "preview.png")], capture_output=True)
    check(first is not None and first < total,
          "the panel shows before every page is laid out: it counts %s of the %d pages" % (first, total))
    press("Escape")
    closed = wait_for(lambda: print_panel(app) is None, 60)
    check(closed, "Escape closes the print panel while it lays pages out")
    press("ctrl+p")
    again = wait_for(lambda: print_panel(app), 120)
    check(again is not None, "the window answers the next key: Ctrl+P shows the panel again")
    if again is not None:
        press("Escape")
        check(wait_for(lambda: print_panel(app) is None, 60), "Escape closes it again")


def main():
    if missing_tool("xdotool", "pdfinfo", "import"):
        return 1
    sys.argv[2] = outline_of_parents(sys.argv[2], ROWS, 0, "long")
    return run_on_outline(preview_of_a_long_outline, window_manager=True)


if __name__ == "__main__":
    sys.exit(main())
