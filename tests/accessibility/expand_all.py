#!/usr/bin/env python3
"""Expand All in an outline of many parents, with a screen reader listening as Orca does.

Usage: expand_all.py PROGRAM FIXTURE
Writes an outline of collapsed parents with FIXTURE's styles
(tests/accessibility/fixtures/rows.cv3) and opens it under a window manager.
A reader subscribed to children changes makes Qt's bridge answer each
"the outline's rows changed" with one signal per row of the whole outline.
Outline > Expand All (Ctrl+( ) must say so once, in one such pass over the
rows, not once per parent expanded: per parent, a reader's Expand All of a
few thousand parents held the window for many minutes. The rows the reader has met
are still heard expanded. One parent expanded or collapsed by keys tells of its
own children only, where they come or whence they go, never of every row of the
outline: in 50,000 rows that was 50,000 signals for one key. The signals are counted on the accessibility bus itself, where
they travel whether or not a reader takes them.
Run it inside dbus-run-session and xvfb-run.
"""
import sys

import pyatspi
from gi.repository import Gio, GLib

from corvel_ui import activate, check, outline_of_parents, press, pump, run_on_outline, wait_for

PARENTS, CHILDREN = 60, 20
ROWS = PARENTS * (CHILDREN + 1)
MET = 5


def accessibility_bus():
    """A connection of our own to the accessibility bus, as the reader's library makes one."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    address = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                                GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)


def expand_all(app, tree):
    if not check(activate("parents"), "the document window shows"):
        return
    pump(1.0)
    check(tree.childCount == PARENTS, "the outline reads %d collapsed parents: %d" % (PARENTS, tree.childCount))
    met = [tree.getChildAtIndex(i) for i in range(MET)]
    expanded = []
    # Orca's own subscriptions: with them the program sends children changes and expansions.
    pyatspi.Registry.registerEventListener(lambda event: None, "object:children-changed")
    pyatspi.Registry.registerEventListener(lambda event: expanded.append((event.source, event.detail1)),
                                           "object:state-changed:expanded")
    bus = accessibility_bus()
    changes = []
    bus.signal_subscribe(None, "org.a11y.atspi.Event.Object", "ChildrenChanged", None, None,
                         Gio.DBusSignalFlags.NONE, lambda *signal: changes.append(signal[3]))
    children = []
    bus.signal_subscribe(None, "org.a11y.atspi.Event.Object", "ChildrenChanged", None, None,
                         Gio.DBusSignalFlags.NONE, lambda *signal: children.append(signal[5].unpack()))
    first = tree.getChildAtIndex(0)
    press("Home")
    pump(1.0)
    # (key, the kind of change, the places told, the first parent expanded afterwards)
    for key, kind, places, now in (("Right", "add", list(range(1, CHILDREN + 1)), True),
                                   ("Left", "remove", [1] * CHILDREN, False)):
        del children[:]
        press(key)
        done = wait_for(lambda: pump(0.2) or tree.childCount == (PARENTS + CHILDREN if now else PARENTS), 30)
        check(done, "%s shows the first parent's children or hides them: %d rows" % (key, tree.childCount))
        pump(2.0)
        check([(change[0], change[1]) for change in children] == [(kind, place) for place in places],
              "%s tells of the first parent's %d children only (%s, at their places): %s"
              % (key, CHILDREN, kind, [(change[0], change[1]) for change in children][:12]))
        if now:
            # The rows told of are the ones the tree now reads at those places.
            check([change[3][1] for change in children] == [tree.getChildAtIndex(i).path for i in places],
                  "Right tells of the rows shown below the first parent: %s" % [c[3][1] for c in children][:3])
        check(any(row.name == first.name and on == int(now) for row, on in expanded),
              "%s: the first parent is heard %s" % (key, "expanded" if now else "collapsed"))
    del changes[:], expanded[:]
    press("ctrl+parenleft")
    done = wait_for(lambda: pump(0.2) or tree.childCount == ROWS, 120)
    check(done, "Expand All shows every row: %d" % tree.childCount)
    pump(2.0)
    check(0 < len(changes) <= ROWS + PARENTS,
          "the reader is told the rows changed in one pass over them, not one per parent: %d signals for %d rows"
          % (len(changes), ROWS))
    heard = [row.name for row, on in expanded if on == 1]
    check(all(row.name in heard for row in met), "the rows met are heard expanded: %r" % heard[:MET])


if __name__ == "__main__":
    sys.argv[2] = outline_of_parents(sys.argv[2], PARENTS, CHILDREN, "parents")
    sys.exit(run_on_outline(expand_all, window_manager=True))
