#!/usr/bin/env python3
"""What a screen reader reads of an outline window, through AT-SPI.

Usage: outline_view.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (a window showing the sample outline) and checks the
tree of rows it offers: their order, their text cells, states, hit tests and
character extents. Run it inside dbus-run-session and xvfb-run.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

# Each row's text cells: topic, due date, effort and cost (the checkbox and
# pop-up columns are not text); dates and numbers as the columns format them.
EXPECTED_ROWS = [
    ("Write the yearly report", "12/24/26", "3h", "120.00"),
    ("Shopping (collapsed)", "", "", ""),
    ("Plan the trip", "01/15/27", "", "45.50"),
    ("Book the train", "", "30m", ""),
]
HIDDEN_ROWS = {"Bread", "Apples"}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def find_tree(app):
    return pyatspi.findDescendant(app, lambda node: node is not None and node.getRole() == pyatspi.ROLE_TREE)


def wait_for_tree(names, deadline):
    desktop = pyatspi.Registry.getDesktop(0)
    while time.time() < deadline:
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name in names:
                tree = find_tree(app)
                if tree is not None and tree.childCount > 0:
                    return tree
        time.sleep(0.5)
    return None


def text_of(node):
    text = node.queryText()
    return text.getText(0, -1)


def centre(extents):
    return extents.x + extents.width // 2, extents.y + extents.height // 2


def main():
    program, fixture = sys.argv[1], sys.argv[2]
    home = tempfile.mkdtemp(prefix="corvel-a11y-")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", ASAN_OPTIONS="detect_leaks=0",
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"))
    env.pop("QT_QPA_PLATFORM", None)
    # The application itself: no release notes and no reopened documents in front.
    settings = os.path.join(home, "config", "Corvel")
    os.makedirs(settings)
    with open(os.path.join(settings, "Corvel 3.conf"), "w") as conf:
        conf.write("[General]\nCVHighestBundleVersionRun=3.0.0\nCVReOpenOutlinesOnLaunch=false\n")
    # A copy, so that nothing the program writes beside its document touches the source tree.
    document = os.path.join(home, os.path.basename(fixture))
    shutil.copyfile(fixture, document)
    child = subprocess.Popen([program, document], env=env)
    try:
        tree = wait_for_tree({os.path.basename(program), "corvel", "Corvel 3"}, time.time() + 60)
        if tree is None:
            print("FAIL: no outline tree appeared on the accessibility bus")
            return 1
        rows = [tree.getChildAtIndex(i) for i in range(tree.childCount)]
        names = [row.name for row in rows]
        check(names == [r[0] for r in EXPECTED_ROWS], "rows in display order: %r" % names)
        check(not HIDDEN_ROWS.intersection(names), "nothing under a collapsed row: %r" % names)
        for row, expected in zip(rows, EXPECTED_ROWS):
            check(row.getRole() == pyatspi.ROLE_TABLE_ROW, "%s: row role, got %s" % (row.name, row.getRoleName()))
            cells = [row.getChildAtIndex(i) for i in range(row.childCount)]
            texts = [text_of(cell) for cell in cells]
            check(len(cells) == len(expected), "%s: %d text cells, got %r" % (row.name, len(expected), texts))
            check(texts == list(expected), "%s: cell texts %r" % (row.name, texts))
            for cell in cells:
                check(cell.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY),
                      "%s: cells are text, got %s" % (row.name, cell.getRoleName()))
            for value in texts[1:]:
                check(value not in ("Open", "Waiting", "Closed"), "%s: no pop-up cell (%r)" % (row.name, value))
        # Selection shows in the state set of the row.
        selected = [row.name for row in rows if row.getState().contains(pyatspi.STATE_SELECTED)]
        check(len(selected) <= 1, "at most the one selected row at start: %r" % selected)
        collapsed = rows[1]
        check(collapsed.getState().contains(pyatspi.STATE_EXPANDABLE), "the shopping row can expand")
        check(not collapsed.getState().contains(pyatspi.STATE_EXPANDED), "the shopping row is collapsed")
        # A hit test goes down to the cell under the point.
        last = rows[-1]
        topic = last.getChildAtIndex(0)
        cell_extents = topic.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        row_extents = last.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check(row_extents.width > 0 and row_extents.height > 0, "the row has extents")
        x, y = centre(cell_extents)
        hit = tree.queryComponent().getAccessibleAtPoint(x, y, pyatspi.DESKTOP_COORDS)
        check(hit is not None and hit.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY) and text_of(hit) == "Book the train"
              and hit.parent is not None and hit.parent.name == last.name,
              "a hit test at the cell's centre gives the cell: %r" % (hit and hit.name))
        # A character's extents lie inside its cell.
        cx, cy, cw, ch = topic.queryText().getCharacterExtents(2, pyatspi.DESKTOP_COORDS)
        inside = (cell_extents.x - 1 <= cx and cx + cw <= cell_extents.x + cell_extents.width + 1
                  and cell_extents.y - 1 <= cy and cy + ch <= cell_extents.y + cell_extents.height + 1)
        check(cw > 0 and ch > 0 and inside, "character extents inside the cell: %r in %r" % (
            (cx, cy, cw, ch), (cell_extents.x, cell_extents.y, cell_extents.width, cell_extents.height)))
    finally:
        child.terminate()
        try:
            child.wait(10)
        except subprocess.TimeoutExpired:
            child.kill()
    if failures:
        print("%d checks failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
