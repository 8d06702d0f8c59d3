#!/usr/bin/env python3
"""The Inspector and Preferences on a small screen, under a window manager.

Usage: panels_fit_screen.py PROGRAM FIXTURE
Runs PROGRAM FIXTURE (tests/accessibility/fixtures/reader.cv3, with the date
column "Due") on a 1024x768 screen under openbox, and reads where windows and
controls are through xwininfo, xprop and AT-SPI:
- with "Due" selected, Ctrl+3 shows the inspectors: each heading once, each
  with its controls under it, every control inside the panel (none past its
  edge or under its scroll bar), the panel's frame on the screen; changing the
  column's type from Date to Number keeps all of that true;
- Ctrl+, shows the Preferences window on the screen, titled "Preferences",
  with the chosen pane's name shown in it, and every pane's icon found;
- each pane opens at its top, and where a pane scrolls, its content follows
  the scroll bar's thumb.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import re
import subprocess
import sys
import time

import pyatspi

from corvel_ui import scratch_folder
from corvel_ui import check, descendants, press, pump, run_on_outline, wait_for, windows

CONTROL_ROLES = {pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_CHECK_BOX,
                 pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_ENTRY}
HEADINGS = ("Row", "Column Type", "Document")


def showing(node):
    state = node.getState()
    return state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)



def extents(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def click(node):
    x, y, width, height = extents(node)
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
                   capture_output=True)


def top_window(app, pattern):
    for index in range(app.childCount):
        window = app.getChildAtIndex(index)
        if window is not None and re.search(pattern, window.name or "") and showing(window):
            return window
    return None


def title_of(window_id):
    return subprocess.run(["xdotool", "getwindowname", window_id], capture_output=True, text=True).stdout.strip()


def combo_text(node):
    """What a closed pop-up shows: its selected item."""
    for child in descendants(node):
        if child is not node and child.getState().contains(pyatspi.STATE_SELECTED) and child.name:
            return child.name
    try:
        return node.queryText().getText(0, -1)
    except NotImplementedError:
        return ""


def screen_size():
    out = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True).stdout
    return int(re.search(r"Width: (\d+)", out).group(1)), int(re.search(r"Height: (\d+)", out).group(1))


def frame_of(window_id):
    """(left, top, right, bottom) of the window with the window manager's frame, on the root window."""
    info = subprocess.run(["xwininfo", "-id", window_id], capture_output=True, text=True).stdout
    x = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", info).group(1))
    y = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", info).group(1))
    width = int(re.search(r"Width: (\d+)", info).group(1))
    height = int(re.search(r"Height: (\d+)", info).group(1))
    extents_line = subprocess.run(["xprop", "-id", window_id, "_NET_FRAME_EXTENTS"], capture_output=True,
                                  text=True).stdout
    numbers = [int(n) for n in re.findall(r"\d+", extents_line.split("=")[-1])] if "=" in extents_line else []
    left, right, top, bottom = numbers if len(numbers) == 4 else (0, 0, 0, 0)
    return x - left, y - top, x + width + right, y + height + bottom


def on_screen(window_id, what):
    width, height = screen_size()
    left, top, right, bottom = frame_of(window_id)
    check(left >= 0 and top >= 0 and right <= width and bottom <= height,
          "%s lies on the %dx%d screen: its frame runs from (%d, %d) to (%d, %d)"
          % (what, width, height, left, top, right, bottom))


def controls_fit(panel, what):
    """Every control of the panel lies inside its visible width: none past its edge or under its scroll bar."""
    px, py, pwidth, pheight = extents(panel)
    right = px + pwidth
    for bar in descendants(panel):
        if bar.getRole() == pyatspi.ROLE_SCROLL_BAR and showing(bar):
            bx, by, bwidth, bheight = extents(bar)
            if bheight > bwidth and bwidth > 0:
                right = min(right, bx)
    cut = []
    for node in descendants(panel):
        if node.getRole() in CONTROL_ROLES and showing(node):
            x, y, width, height = extents(node)
            if width > 0 and (x < px or x + width > right):
                cut.append("%s %r at x %d..%d" % (node.getRoleName(), node.name, x, x + width))
    check(not cut, "%s: controls reach past the visible width (x %d..%d): %s" % (what, px, right, cut))


def headings_head_something(panel, what):
    """Each pane's heading shows once and has controls under it."""
    headings = sorted((extents(n)[1], n.name) for n in descendants(panel)
                      if n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON)
                      and n.name in HEADINGS and showing(n))
    names = [name for _, name in headings]
    check(len(names) == len(set(names)), "%s: each heading shows once: %s" % (what, names))
    tops = [y for y, _ in headings] + [10 ** 6]
    controls = [extents(n)[1] for n in descendants(panel) if n.getRole() in CONTROL_ROLES and showing(n)
                and n.name not in HEADINGS]
    for index, (y, name) in enumerate(headings):
        check(any(y < c < tops[index + 1] for c in controls), "%s: the heading %r has nothing under it" % (what, name))


def inspector_with_a_column(app, tree):
    header = wait_for(lambda: next((n for n in descendants(app) if n.name == "Due" and showing(n) and n.getRole() in
                                    (pyatspi.ROLE_COLUMN_HEADER, pyatspi.ROLE_TABLE_COLUMN_HEADER)), None), 10)
    if not check(header is not None, "the outline shows the column header \"Due\""):
        return
    click(header)
    pump(1.0)
    press("ctrl+3")
    panel = wait_for(lambda: top_window(app, "^Inspector$"), 15)
    if not check(panel is not None, "Ctrl+3 shows the inspectors"):
        return
    pump(2.0)
    headings_head_something(panel, "the Inspector with Due selected")
    controls_fit(panel, "the Inspector with Due selected")
    inspector_id = windows("^Inspector$")[0]
    on_screen(inspector_id, "the Inspector with Due selected")

    def type_popup():
        """The first pop-up under the "Column Type" heading; a pop-up is named by what it shows."""
        heading = max((extents(n)[1] for n in descendants(panel) if n.name == "Column Type" and showing(n)),
                      default=None)
        popups = [n for n in descendants(panel) if n.getRole() == pyatspi.ROLE_COMBO_BOX and showing(n)
                  and heading is not None and extents(n)[1] > heading]
        return min(popups, key=lambda n: extents(n)[1]) if popups else None
    popup = type_popup()
    if not check(popup is not None and popup.name == "Date", "the Column Type pane shows the type Date: %r"
                 % (popup.name if popup else None)):
        return
    click(popup)
    pump(1.0)
    press("n")  # "Number", the only type starting with N
    press("Return")
    pump(2.5)
    check(wait_for(lambda: type_popup() is not None and type_popup().name == "Number", 10),
          "the column became a number column: its type reads %r" % (type_popup().name if type_popup() else None))
    headings_head_something(panel, "the Inspector after Date became Number")
    controls_fit(panel, "the Inspector after Date became Number")
    on_screen(inspector_id, "the Inspector after Date became Number")


def pane_opens_at_top_and_scrolls_with_its_thumb(window, name):
    bars = [n for n in descendants(window) if n.getRole() == pyatspi.ROLE_SCROLL_BAR and showing(n)
            and extents(n)[3] > extents(n)[2] > 0]
    list_box = next((n for n in descendants(window) if n.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX)), None)
    # Scroll bars of the pane's own controls are not the pane's.
    bars = [b for b in bars if extents(b)[0] > extents(list_box)[0] + extents(list_box)[2]] if list_box else bars
    pane_controls = [n for n in descendants(window) if n.getRole() in CONTROL_ROLES and showing(n)
                     and (not list_box or extents(n)[0] > extents(list_box)[0] + extents(list_box)[2])
                     and n.name != "Restore Defaults"]
    if not bars or not pane_controls:
        return
    bar = max(bars, key=lambda b: extents(b)[3])
    value = bar.queryValue()
    check(abs(value.currentValue - value.minimumValue) < 1,
          "%s opens at its top: its scroll bar stands at %d of %d..%d"
          % (name, value.currentValue, value.minimumValue, value.maximumValue))
    if value.maximumValue - value.minimumValue < 20:
        return
    first = min(pane_controls, key=lambda n: extents(n)[1])
    before = extents(first)[1]
    value.currentValue = value.minimumValue + 20
    pump(0.8)
    moved = before - extents(first)[1]
    check(abs(moved - 20) <= 2, "%s: moving the thumb down by 20 moves the content up by 20, not %d" % (name, moved))
    # Scrolled to the end, the pane's last control is at the bottom: no empty room scrolls in below it.
    value.currentValue = value.maximumValue
    pump(0.8)
    last = max(extents(n)[1] + extents(n)[3] for n in pane_controls)
    bar_bottom = extents(bar)[1] + extents(bar)[3]
    check(last >= bar_bottom - 40, "%s scrolls only as far as its content: its last control ends at %d, %d above "
          "the bottom of the scrolled area" % (name, last, bar_bottom - last))
    value.currentValue = value.minimumValue
    pump(0.5)


def preferences(app, log_path):
    press("ctrl+comma")
    window = wait_for(lambda: top_window(app, "Preferences|General"), 15)
    if not check(window is not None, "Ctrl+, shows the Preferences window"):
        return
    pump(2.0)
    found = windows("^(Preferences|General)$")
    if not check(len(found) == 1, "one Preferences window shows: %s" % [title_of(w) for w in found]):
        return
    window_id = found[0]
    check(title_of(window_id) == "Preferences",
          "the Preferences window is titled \"Preferences\", not %r" % title_of(window_id))
    on_screen(window_id, "the Preferences window")
    panes = [n for n in descendants(window) if n.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL)
             and showing(n)]
    names = [n.name for n in panes]
    check("RTF Export" in names and "General" in names, "the pane list shows every pane: %s" % names)
    for pane in sorted(panes, key=lambda n: n.name != "Sound Recording"):  # the widest pane first
        name = pane.name
        click(pane)
        pump(1.5)
        check(title_of(window_id) == "Preferences",
              "choosing %s keeps the title \"Preferences\", not %r" % (name, title_of(window_id)))
        check(any(n.getRole() in (pyatspi.ROLE_LABEL, pyatspi.ROLE_HEADING) and n.name == name and showing(n)
                  for n in descendants(window)), "the window names the chosen pane %r" % name)
        pane_opens_at_top_and_scrolls_with_its_thumb(window, name)
        on_screen(window_id, "the Preferences window on %s" % name)
    with open(log_path, errors="replace") as log:
        missing = [line.strip() for line in log if re.search(r"Image .* not found", line)]
    check(not missing, "every image is found: %s" % missing)


def main():
    log_path = os.path.join(scratch_folder("corvel-panels-"), "stderr.txt")
    with open(log_path, "w") as log:
        return run_on_outline(lambda app, tree: (inspector_with_a_column(app, tree), preferences(app, log_path)),
                              window_manager=True, stderr=log)


if __name__ == "__main__":
    sys.exit(main())
