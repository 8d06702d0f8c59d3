#!/usr/bin/env python3
"""What a screen reader calls the controls around the outline, through AT-SPI.

Usage: window_controls.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE, opens the utility drawer from the toolbar and checks
that every control of the toolbar, the drawer and the style palette has a
name a reader can say: not empty, not a bare number or symbol. Run it inside
dbus-run-session and xvfb-run.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

# The controls a reader announces by name when the focus or the pointer reaches them.
NAMED_ROLES = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_COLUMN_HEADER,
    pyatspi.ROLE_TABLE_COLUMN_HEADER, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_SLIDER,
}
# A name made of digits and symbols only ("1", "+", "▾") says nothing.
MEANINGLESS = re.compile(r"^[\W\d_]*$")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def find_app(names, deadline):
    desktop = pyatspi.Registry.getDesktop(0)
    while time.time() < deadline:
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name in names:
                tree = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_TREE)
                if tree is not None and tree.childCount > 0:
                    return app
        time.sleep(0.5)
    return None


def showing(node):
    state = node.getState()
    return state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)


def inside_outline(node):
    """Rows and cells of an outline have their own checks."""
    parent = node.parent
    while parent is not None:
        if parent.getRole() in (pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE):
            return True
        parent = parent.parent
    return False


def controls(app):
    found = []

    def walk(node, depth):
        if node is None or depth > 60:
            return
        role = node.getRole()
        single_line = role == pyatspi.ROLE_TEXT and not node.getState().contains(pyatspi.STATE_MULTI_LINE)
        if (role in NAMED_ROLES or single_line) and showing(node) and not inside_outline(node):
            found.append(node)
        for index in range(node.childCount):
            walk(node.getChildAtIndex(index), depth + 1)

    walk(app, 0)
    return found


def pump(seconds):
    end = time.time() + seconds
    while time.time() < end:
        time.sleep(0.05)


def press_named(app, name):
    button = pyatspi.findDescendant(app, lambda n: n is not None and n.name == name and showing(n)
                                    and n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON))
    if button is None:
        return False
    action = button.queryAction()
    for index in range(action.nActions):
        if action.getName(index) in ("Press", "press", "click", "Toggle", "toggle"):
            action.doAction(index)
            return True
    if action.nActions:
        action.doAction(0)
        return True
    return False


def main():
    program, fixture = sys.argv[1], sys.argv[2]
    home = tempfile.mkdtemp(prefix="corvel-a11y-")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", ASAN_OPTIONS="detect_leaks=0",
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"))
    env.pop("QT_QPA_PLATFORM", None)
    settings = os.path.join(home, "config", "Corvel")
    os.makedirs(settings)
    with open(os.path.join(settings, "Corvel 3.conf"), "w") as conf:
        conf.write("[General]\nCVHighestBundleVersionRun=3.0.0\nCVReOpenOutlinesOnLaunch=false\n")
    document = os.path.join(home, os.path.basename(fixture))
    shutil.copyfile(fixture, document)
    child = subprocess.Popen([program, document], env=env)
    try:
        app = find_app({os.path.basename(program), "corvel", "Corvel 3"}, time.time() + 60)
        if app is None:
            print("FAIL: no outline window appeared on the accessibility bus")
            return 1
        check(press_named(app, "Drawer"), "the toolbar's Drawer button")
        pump(2.0)
        search = pyatspi.findDescendant(app, lambda n: n is not None and showing(n) and (
            n.getRole() == pyatspi.ROLE_ENTRY
            or (n.getRole() == pyatspi.ROLE_TEXT and not n.getState().contains(pyatspi.STATE_MULTI_LINE)
                and not inside_outline(n))))
        check(search is not None, "the drawer's search field shows")
        found = controls(app)
        check(len(found) >= 8, "toolbar, drawer and palette controls found: %d" % len(found))
        for node in found:
            name = (node.name or "").strip()
            check(name and not MEANINGLESS.match(name),
                  "a %s named %r (parent %s %r)" % (node.getRoleName(), name, node.parent.getRoleName(),
                                                     node.parent.name))
        print("controls:", sorted("%s:%s" % (n.getRoleName(), n.name) for n in found))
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
