#!/usr/bin/env python3
"""Players in rows, Page Setup's paper group and Keynote Export's slide names as a reader meets them beside what
they draw.

Usage: players_and_labels.py PROGRAM FIXTURE
Runs PROGRAM on FIXTURE (tests/accessibility/fixtures/reader.cv3) and a package
of two rows, a movie and a sound each played in its row, and a folder whose
child plays a sound, with a Keynote theme
installed, under a window manager and, through AT-SPI, screenshots and real
X clicks:
- each row's text holds its player, named as its tag, and in it the play
  button and the position slider drawn under the picture read "Play" and
  "Position" where they are drawn (a reader found no way to them; Qt named
  them nothing);
- Folder folded by Left and unfolded by Right: the cell of its child, read
  before, tells its player went and came (it told nothing, and a reader kept
  the player it had read; measured to look for it, the folded row's player
  was laid out again at its old place);
- the movie's play button pressed by the reader reads Pause, then Play, each
  change heard;
- File > Page Setup: the Paper group reads only the labels it draws (an
  empty label beside the page size, drawn blank, read "Paper");
- the document window, narrower than its columns: only the column titles the
  header draws, whole or in part, read showing (Cost, scrolled out of sight
  at the right, read showing);
- Edit > Preferences, Keynote Export: the names drawn under the slide buttons
  read once (each had its own words as its tip, read as its description); a
  name cut to its place still reads whole as its description.
Run it inside dbus-run-session and xvfb-run.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import pyatspi

from corvel_ui import (activate, check, choose_with_clicks, descendants, finish, preferences_pane, press,
                       pump, scratch_folder, screenshot, showing, start_window_manager, stop, wait_for,
                       wait_for_outline, window_holding, write_settings)

SHOTS = os.environ.get("CORVEL_SHOTS") or tempfile.mkdtemp(prefix="corvel-players-")
MEDIA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "movie_file_info")

PACKAGE = """<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE outline PUBLIC "-//varngroup.com//DTD OUTLINE 3.0//EN" "http://www.varngroup.com/namespace/Corvel/xmloutline-v3.dtd">
<outline xmlns="http://www.varngroup.com/namespace/Corvel/v3">
  <attachments>
    <attachment id="a1" file="clip.mov"/>
    <attachment id="a2" file="voice.wav"/>
    <attachment id="a3" file="again.wav"/>
  </attachments>
  <columns>
    <column id="topic" type="text" is-outline-column="yes">
      <title><text><run><lit>Topic</lit></run></text></title>
    </column>
  </columns>
  <root>
    <item><values><text><run><lit>Watch </lit><cell refid="a1" name="clip" expanded="yes"/></run></text></values></item>
    <item><values><text><run><lit>Listen </lit><cell refid="a2" name="voice" expanded="yes"/></run></text></values></item>
    <item expanded="yes"><values><text><run><lit>Folder</lit></run></text></values>
      <children>
        <item><values><text><run><lit>Again </lit><cell refid="a3" name="again" expanded="yes"/></run></text></values></item>
      </children>
    </item>
  </root>
</outline>
"""

THEME = """<?xml version="1.0" encoding="UTF-8"?>
<presentation version="36">
  <metadata><title>Gradient</title></metadata>
  <theme>
    <master-slides>
      <master-slide id="master-1" name="Title &amp; Bullets">
        <prototype-bullets><bullet level="0"><content font-size="36"/></bullet></prototype-bullets>
      </master-slide>
      <master-slide id="master-2" name="Title - Center">
        <prototype-bullets><bullet level="0"><content/></bullet></prototype-bullets>
      </master-slide>
    </master-slides>
  </theme>
  <slide-list><slide id="theme-slide"/></slide-list>
</presentation>
"""


def shot(name):
    return screenshot(SHOTS, name)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def start(program, reader):
    """PROGRAM on a copy of READER and on the players' package, with the export theme installed."""
    home = scratch_folder("corvel-players-")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", ASAN_OPTIONS="detect_leaks=0",
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"))
    env.pop("QT_QPA_PLATFORM", None)
    write_settings(env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "3.0.0", "CVReOpenOutlinesOnLaunch": "false"})
    theme = os.path.join(env["XDG_DATA_HOME"], "Keynote", "Themes", "1_Gradient_800x600.kth")
    write(os.path.join(theme, "themeMetaData"), '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict>'
          "<key>width</key><integer>800</integer><key>height</key><integer>600</integer></dict></plist>\n")
    write(os.path.join(theme, "English.name"), "Gradient\n")
    write(os.path.join(theme, "presentation.apxl"), THEME)
    subprocess.run(["convert", "-size", "8x6", "xc:blue", os.path.join(theme, "preview.tiff")], check=True)
    package = os.path.join(home, "Players.cv3")
    write(os.path.join(package, "contents.xml"), PACKAGE)
    shutil.copyfile(os.path.join(MEDIA, "quicktime.mov"), os.path.join(package, "clip.mov"))
    shutil.copyfile(os.path.join(MEDIA, "wave.wav"), os.path.join(package, "voice.wav"))
    shutil.copyfile(os.path.join(MEDIA, "wave.wav"), os.path.join(package, "again.wav"))
    outline = os.path.join(home, os.path.basename(reader))
    shutil.copyfile(reader, outline)
    return subprocess.Popen([program, outline, package], env=env)


def box(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return extents.x, extents.y, extents.width, extents.height


def inside(inner, outer):
    return (inner[0] >= outer[0] and inner[1] >= outer[1] and inner[0] + inner[2] <= outer[0] + outer[2]
            and inner[1] + inner[3] <= outer[1] + outer[3])


def meets(one, other):
    return (one[0] < other[0] + other[2] and other[0] < one[0] + one[2] and one[1] < other[1] + other[3]
            and other[1] < one[1] + one[3])


def drawn_colours(path, area):
    """How many colours the screenshot has inside area (x, y, width, height): one where nothing is drawn."""
    crop = path[:-4] + "-%d-%d.png" % area[:2]
    subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (area[2], area[3], area[0], area[1]), "+repage", crop],
                   capture_output=True)
    result = subprocess.run(["identify", "-format", "%k", crop], capture_output=True, text=True)
    try:
        return int(result.stdout.strip())
    except ValueError:
        return -1


def players_in_rows(app):
    window = wait_for(lambda: window_holding(app, "Players.cv3"), 20)
    if not check(window is not None, "the players' outline shows"):
        return
    activate("Players.cv3")

    def cells():
        found = {n.name: n for n in descendants(window) if n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_TABLE_CELL)
                 and (n.name or "").startswith(("Watch", "Listen"))}
        return found if len(found) == 2 and all(c.childCount for c in found.values()) else None
    found = wait_for(cells, 20)
    screen = shot("players")
    if not check(found is not None, "each row's text holds its player: %r" % [
            (n.name, n.childCount) for n in descendants(window) if (n.name or "").startswith(("Watch", "Listen"))]):
        return
    for title, tag in (("Watch [clip]", "clip"), ("Listen [voice]", "voice")):
        cell = found.get(title)
        if not check(cell is not None, "the row %r shows: %r" % (title, sorted(found))):
            continue
        player = cell.getChildAtIndex(0)
        parent = player.parent if player is not None else None
        check(player is not None and player.name == tag and parent is not None
              and (parent.getRoleName(), parent.name) == (cell.getRoleName(), cell.name)
              and player.getIndexInParent() == 0,
              "%r: its player is named as its tag and reads the text as its parent: %r in %r" % (
                  title, player and player.name, parent and (parent.getRoleName(), parent.name)))
        controls = [(n.getRoleName(), n.name, showing(n), inside(box(n), box(cell)))
                    for n in descendants(player) if n.getRole() in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_SLIDER)]
        check(controls == [("push button", "Play", True, True), ("slider", "Position", True, True)],
              "%r: the play button and the slider read their names, showing inside the row: %r" % (title, controls))
        for node in descendants(player):
            if node.getRole() == pyatspi.ROLE_PUSH_BUTTON:
                check(drawn_colours(screen, box(node)) > 1, "%r: the window draws the play button where it reads "
                      "(%s, %r)" % (title, screen, box(node)))
                x, y, width, height = box(node)
                at = cell.queryComponent().getAccessibleAtPoint(x + width // 2, y + height // 2,
                                                               pyatspi.DESKTOP_COORDS)
                check(at is not None and at.getRole() == pyatspi.ROLE_PUSH_BUTTON and at.name == "Play",
                      "%r: the reader finds the play button at its point: %r" % (title, at and at.name))


def players_come_and_go(app):
    """Folding the row above a player and unfolding it: the cell the reader read tells the player went and came."""
    window = window_holding(app, "Players.cv3")
    if not check(window is not None and activate("Players.cv3"), "the players' outline shows"):
        return
    cell = wait_for(lambda: pyatspi.findDescendant(window, lambda n: n is not None and (n.name or "").startswith(
        "Again") and n.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_TABLE_CELL) and n.childCount == 1), 20)
    if not check(cell is not None, "the folder's row reads its player"):
        return
    heard = []

    def changed(event):
        if event.source is not None and event.source.name == cell.name:
            child = event.any_data
            heard.append((event.type.split(":")[-1], event.detail1,
                          child.name if child is not None and event.type.endswith("add") else None))
    pyatspi.Registry.registerEventListener(changed, "object:children-changed")
    # End selects the last row shown, the folder's child; Up its folder.
    for key in ("End", "Up"):
        press(key)
        pump(0.5)
    for key, change, count in (("Left", ("remove", 0, None), 0), ("Right", ("add", 0, "again"), 1)):
        del heard[:]
        press(key)
        wait_for(lambda: pump(0.2) or heard, 10)
        pump(1.0)
        screen = shot("folded" if count == 0 else "unfolded")
        check(heard == [change], "%s: the cell read before tells its player %s once (%s): %r"
              % (key, "went" if count == 0 else "came", screen, heard))
        check(cell.childCount == count, "%s: the cell now holds %d player(s): %d" % (key, count, cell.childCount))
    pyatspi.Registry.deregisterEventListener(changed, "object:children-changed")


def play_and_pause(app):
    """The reader presses a player's button (not a Tab stop: Tab indents rows): it hears Play become Pause and
    Pause become Play."""
    window = window_holding(app, "Players.cv3")
    button = window and pyatspi.findDescendant(window, lambda n: n is not None and n.getRole() ==
                                               pyatspi.ROLE_PUSH_BUTTON and n.name == "Play" and n.parent is not None
                                               and (n.parent.parent.name or "") == "clip")
    if not check(button is not None, "the movie's play button reads"):
        return
    heard = []
    # Qt's bridge carries the element, not the name, in the event: the reader reads the name from it.
    listener = lambda event: heard.append(event.source.name)
    pyatspi.Registry.registerEventListener(listener, "object:property-change:accessible-name")
    for now, then in (("Play", "Pause"), ("Pause", "Play")):
        del heard[:]
        action = button.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if not check("Press" in names, "%s: the button offers Press: %r" % (now, names)):
            break
        action.doAction(names.index("Press"))
        wait_for(lambda: pump(0.2) or button.name == then, 10)
        pump(0.5)
        check(button.name == then and heard == [then], "%s pressed by the reader reads %s and says so: %r"
              % (now, then, heard))
    pyatspi.Registry.deregisterEventListener(listener, "object:property-change:accessible-name")


def page_setup_paper(app):
    if not choose_with_clicks(app, "File", "Page Setup..."):
        return
    window = wait_for(lambda: window_holding(app, "Page Setup"), 15)
    paper = window and wait_for(lambda: pyatspi.findDescendant(window, lambda n: n is not None and n.name == "Paper"
                                                               and n.getRole() == pyatspi.ROLE_PANEL
                                                               and showing(n)), 10)
    pump(1.0)
    screen = shot("page-setup")
    if not check(paper is not None, "Page Setup shows its Paper group"):
        press("Escape")
        return
    labels = [(n.name, box(n)) for n in descendants(paper) if n.getRole() == pyatspi.ROLE_LABEL and showing(n)]
    check(sorted(name for name, _ in labels) == ["Height:", "Page size:", "Width:"],
          "the Paper group reads only the labels it draws: %r" % labels)
    blank = [(name, area) for name, area in labels if drawn_colours(screen, area) < 2]
    check(not blank, "every label read is drawn (%s): %r" % (screen, blank))
    press("Escape")
    pump(1.0)
    check(window_holding(app, "Page Setup") is None, "Escape closes Page Setup")


def titles_as_drawn(app):
    activate("reader")
    pump(1.0)
    window = window_holding(app, "reader.cv3")
    header = window and pyatspi.findDescendant(window, lambda n: n is not None and n.getRole() == pyatspi.ROLE_LIST
                                               and n.name == "Column titles" and showing(n))
    if not check(header is not None, "the document window shows its column titles"):
        return
    screen = shot("column-titles")
    frame = box(window)
    read = [(n.name, showing(n), meets(box(n), frame)) for n in descendants(header)
            if n.getRole() == pyatspi.ROLE_TABLE_COLUMN_HEADER]
    check(any(name == "Cost" and not drawn for name, _, drawn in read),
          "the window is narrower than its columns, Cost out of sight (%s): %r" % (screen, read))
    check(all(shown == drawn for _, shown, drawn in read),
          "only the titles drawn in the window read showing: %r" % read)


def keynote_names_once(app):
    window = preferences_pane(app, "Keynote Export")
    if window is None:
        return
    def slide_names():
        found = [n for n in descendants(window) if n.getRole() == pyatspi.ROLE_LABEL and showing(n)
                 and (n.name or "").startswith("Title")]
        return found if len(found) == 2 else None
    labels = wait_for(slide_names, 10)
    shot("keynote-export")
    if check(labels is not None, "Keynote Export shows the theme's slide names"):
        read = sorted((n.name, n.description) for n in labels)
        whole = ("Title & Bullets", "Title - Center")

        def heard_once(name, description):
            if name in whole:
                return not description
            # A name cut to its place reads its whole name as well, as its tip shows it.
            return name.endswith("\u2026") and description in whole and description.startswith(name[:-1])
        check(all(heard_once(*pair) for pair in read),
              "the slide names read their words once, a cut one its whole name as well: %r" % read)
    press("Escape")
    pump(1.0)
    if window_holding(app, "Preferences") is not None:
        press("ctrl+w")
        pump(1.0)


def main():
    program, reader = sys.argv[1], sys.argv[2]
    manager = start_window_manager()
    child = start(program, reader)
    try:
        app, tree = wait_for_outline(program)
        if tree is None:
            print("FAIL: no outline tree appeared on the accessibility bus")
            return 1
        if not check(activate("reader"), "the document window shows"):
            return finish()
        players_in_rows(app)
        players_come_and_go(app)
        play_and_pause(app)
        titles_as_drawn(app)
        page_setup_paper(app)
        keynote_names_once(app)
    finally:
        stop(child)
        manager.kill()
        manager.wait()
    return finish()


if __name__ == "__main__":
    print("screenshots in", SHOTS, flush=True)
    sys.exit(main())
