#!/usr/bin/env python3
"""Saves that must not harm the file they replace, in the running Corvel under
a window manager, as a user who is not root (root may write anything):
  - a read-only outline, native or OPML: Ctrl+S says why it cannot save and
    the file keeps every byte;
  - an OPML file with a second name (a hard link): both names show the save;
  - an OPML file another user owns and lets everyone write, in a shared
    folder: the save goes into it, and it stays theirs;
  - an outline and an OPML file of the user's in a group the user is not in,
    mode 0640, tagged and with an access list: the save keeps all of them;
  - an OPML file in ISO-8859-1 with a style sheet instruction, a comment and
    attributes whose prefix a row declares, tagged by a file manager: all of it
    comes back, the tags too;
  - an OPML file with comments and an instruction among its rows: one row
    edited by keys and Ctrl+S change that row's line alone, every comment stays;
  - an OPML file with text and elements among its rows (a line of words, an
    element inside a row, a comment then an element at the body's end) and
    an empty row closed by an end tag: one row edited by keys and Ctrl+S
    change that row's line alone;
  - an OPML file from a feed reader (comments around its head and body, markup
    and rows at indents of their own, blank lines between rows): one row
    edited by keys and Ctrl+S change that row's line alone;
  - an OPML file whose opml, head and body tags are spelled their own way,
    the head and body declaring a prefix: one row edited by keys and Ctrl+S
    change that row's line alone;
  - an OPML file whose head has an instruction before its title, uses an
    entity its document type declares, holds a text on lines of its own and
    spells its open rows its own way ("0, 2"): one row edited by keys and
    Ctrl+S change that row's line alone;
  - an OPML file with blank lines around its head and body tags and in its
    head, spaces ending lines and two rows on one line: one row edited by
    keys and Ctrl+S change that row's line alone;
  - OPML files with end tags spaced their own way ("</outline >", "</body" and
    ">" on the next line), or all on one line with the declaration: one row
    edited by keys and Ctrl+S change that row's line alone;
  - an OPML file as Radio writes it (its expansion state among the window's
    fields, naming a row without children; notes and attributes of its own):
    one row edited by keys and Ctrl+S change that row's line alone;
  - an OPML file whose rows are all deleted by keys: Ctrl+S writes its head
    and an empty body, not an empty file;
  - an OPML file with no rows ("<body/>"), indented with tabs: Ctrl+S keeps
    every byte, a row typed in is saved in its body at the tabs its head
    shows, and once it is deleted Ctrl+S writes the file as it was;
  - OPML files with an element beside a row's tag, or a letter written by its
    HTML name: Ctrl+S asks first, and Cancel writes nothing;
  - an OPML file from Windows (byte order mark, declaration in its own
    spelling, document type, CR LF, tabs, attributes in its own order, a CR LF
    in a value, no title): Ctrl+S writes it back byte for byte;
  - an OPML file with a document type and rows spelled their own way (single
    quotes, spaces around "="): one row edited by keys and Ctrl+S change that
    row's line alone;
  - a word processor's RTF exported back into itself as RTF: the export asks
    before laying it out as rows, and Cancel writes nothing;
  - a tab-indented Latin-1 list with CR LF, spaces ending a line and no last
    line break, exported back into itself as text: it stays that list, byte
    for byte (no title line, no "- " handles); once a row holds what Latin-1
    cannot, the export asks first, Cancel writes nothing and "Save as UTF-8"
    keeps the line breaks and the list's form;
  - a numbered list ("1. ", "2. ") exported back into itself: unedited, byte
    for byte; rows added by Return take the next numbers, and the rows after
    them follow on;
  - a list exported back into itself while its folder is read-only: the
    export fails and the file keeps its bytes; once the folder is writable
    again, the next export writes it without asking about another program.

Usage: foreign_saves.py PROGRAM SAMPLE_CV3 [SCREENSHOT_FOLDER]
"""
import os
import shutil
import struct
import subprocess
import sys
import time
import xml.parsers.expat

from corvel_ui import scratch_folder
from corvel_ui import (check, finish, missing_tool, press_in, private_user, start_window_manager, wait_for,
                       window_titles, windows, write_settings)

PROGRAM = os.path.abspath(sys.argv[1])
SAMPLE = os.path.abspath(sys.argv[2])
SHOTS = sys.argv[3] if len(sys.argv) > 3 else None
NOBODY = 65534
USERS = 100  # the "users" group, which the user the test runs Corvel as is not in
# An access list (acl_ea format, version 2) that lets root read besides the owner, group and others.
READ_ACCESS_FOR_ROOT = struct.pack("<I", 2) + b"".join(
    struct.pack("<HHI", tag, permissions, who) for tag, permissions, who in
    ((0x01, 6, 0xffffffff), (0x02, 4, 0), (0x04, 4, 0xffffffff), (0x10, 4, 0xffffffff), (0x20, 0, 0xffffffff)))

LATIN1_OPML = ('<?xml version="1.0" encoding="ISO-8859-1"?>\n'
               '<?xml-stylesheet type="text/xsl" href="opml.xsl"?>\n'
               '<!-- Exported by Another Outliner -->\n'
               '<opml version="2.0">\n'
               '<head><title>Caf\u00e9</title><ownerName>Zo\u00eb</ownerName></head>\n'
               '<body>\n'
               '<outline xmlns:dc="http://purl.org/dc/elements/1.1/" text="Reading" dc:creator="Zo\u00eb">\n'
               '<outline text="Essays" dc:date="2024"/>\n'
               '</outline>\n'
               '</body>\n'
               '</opml>\n').encode("latin-1")
PLAIN_OPML = (b'<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0"><head><title>Links</title></head>'
              b'<body><outline text="One" url="http://example.com/?a=1&amp;b=2"/><outline text="Two"/></body></opml>\n')
WINDOWS_OPML = (b"\xef\xbb\xbf<?xml version='1.0' encoding='utf-8' standalone='yes'?>\r\n"
                b"<!DOCTYPE opml>\r\n"
                b"<opml version=\"2.0\">\r\n"
                b"<head>\r\n"
                b"\t<ownerName>Zo\xc3\xab</ownerName>\r\n"
                b"</head>\r\n"
                b"<body>\r\n"
                b"<outline type=\"link\" text=\"Plan\" _note=\"first&#13;&#10;second\" url=\"http://example.com/?a=1&amp;b=2\">\r\n"
                b"\t<outline type=\"link\" text=\"Step\"/>\r\n"
                b"</outline>\r\n"
                b"</body>\r\n"
                b"</opml>")
TICKETS_OPML = (b'<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE opml>\n<opml version="2.0">\n  <head>\n'
                b'    <title>Tickets</title>\n  </head>\n  <body>\n    <outline text=\'Tickets\'>\n'
                b'      <outline text = "Open"/>\n    </outline>\n    <outline text=\'Later\'/>\n  </body>\n</opml>\n')
COMMENTED_OPML = (b'<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0">\n  <head>\n    <title>Notes</title>\n'
                  b'  </head>\n  <body>\n    <!-- keep this -->\n    <outline text="One">\n      <outline text="Two"/>\n'
                  b'      <!-- after Two -->\n    </outline>\n    <?app mark?>\n    <outline text="Later"/>\n'
                  b'    <!-- last -->\n  </body>\n</opml>\n')
EXTRAS_OPML = (b'<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0">\n  <head>\n    <title>Extras</title>\n'
               b'  </head>\n  <body>\n    A heading in words &amp; more\n    <outline text="One">\n'
               b'      <link href="keep.html"/>\n      <outline text="Two"></outline>\n    </outline>\n'
               b'    <outline text="Later"/>\n    <!-- extras follow -->\n'
               b'    <app:mark xmlns:app="urn:app" at=\'end\'>x</app:mark>\n  </body>\n</opml>\n')
FEEDS_OPML = (b'<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0">\n  <!-- written by a feed reader -->\n'
              b'  <head>\n    <title>Caf\xc3\xa9 feeds</title>\n  </head>\n<!-- rows follow -->\n  <body>\n'
              b'    <outline text="Caf\xc3\xa9 cr\xc3\xa8me" xmlUrl="http://example.com/feed?a=1&amp;b=2"/>\n'
              b'  <meta kind="x"/>\n        words at their own indent\n<!-- at the margin -->\n'
              b'   <outline text="Odd"/>\n\n    <outline text="Later"/>\n  </body>\n  <!-- the end -->\n</opml>\n')
# White space a layout does not make: blank lines around the head and body tags and in the head,
# spaces ending lines, two rows on one line.
SPACED_OPML = (b'<?xml version="1.0" encoding="UTF-8"?>\n\n<opml version="2.0">\n  <head>  \n\n'
               b'    <title>Spaced</title>\t\n  </head>\n\n  <body>\n    <outline text="One"/><outline text="Two"/>\n'
               b'    <outline text="Later"/>  \n  </body>\n</opml>\n\n')
# A head in the file's own words: an instruction before its title, an entity its document type declares,
# a text on lines of its own, the open rows spelled its way.
DECLARED_OPML = (b'<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE opml [\n  <!ENTITY owner "Zo&#235; &amp; Co">\n]>\n'
                 b'<opml version="2.0">\n  <head>\n    <?app x?>\n    <title>Plans</title>\n    <ownerName>&owner;</ownerName>\n'
                 b'    <description>\n      Two lines,\n      a\ttab\n    </description>\n'
                 b'    <expansionState>0, 2</expansionState>\n  </head>\n  <body>\n    <outline text="One">\n'
                 b'      <outline text="Two"/>\n    </outline>\n    <outline text="Three">\n      <outline text="Four"/>\n'
                 b'    </outline>\n    <outline text="Later"/>\n  </body>\n</opml>\n')
# Tags of the opml element, head and body in the file's own spelling, with prefixes the head and body declare.
TAGGED_OPML = (b"<?xml version='1.0' encoding='UTF-8'?>\n<opml version='2.0' >\n"
               b'  <head xmlns:dc="http://purl.org/dc/elements/1.1/">\n    <title>Tagged</title>\n'
               b'    <dc:creator>Zo</dc:creator>\n  </head>\n'
               b"  <body  xmlns:dc='http://purl.org/dc/elements/1.1/'>\n    <outline text=\"One\" dc:date=\"2024\"/>\n"
               b'    <outline text="Later"/>\n  </body>\n</opml>\n')
# End tags with white space inside, as some writers space them.
ENDS_OPML = (b'<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0">\n  <head>\n    <title>Ends</title >\n'
             b'  </head>\n  <body>\n    <outline text="Plan">\n      <outline text="Step"/>\n    </outline >\n'
             b'    <outline text="Later"/>\n  </body\n>\n</opml  >\n')
# Everything on one line, the declaration too, and no last line break.
ONE_LINE_OPML = (b'<?xml version="1.0" encoding="UTF-8"?><opml version="2.0"><head><title>One</title></head><body>'
                 b'<outline text="One"/><outline text="Later"/></body></opml>')
# As Radio and the OPML Editor write: the expansion state among the window's fields, naming a row without
# children (which opens nothing), notes and attributes of their own on rows.
RADIO_OPML = (b'<?xml version="1.0" encoding="ISO-8859-1"?>\n<!-- OPML generated by Radio -->\n<opml version="1.0">\n'
              b'\t<head>\n\t\t<title>Radio</title>\n\t\t<dateCreated>Mon, 31 Oct 2005 19:23:00 GMT</dateCreated>\n'
              b'\t\t<ownerName>Dave</ownerName>\n\t\t<expansionState>1,3</expansionState>\n'
              b'\t\t<vertScrollState>1</vertScrollState>\n\t\t<windowTop>61</windowTop>\n\t\t<windowLeft>304</windowLeft>\n'
              b'\t\t<windowBottom>562</windowBottom>\n\t\t<windowRight>842</windowRight>\n\t</head>\n\t<body>\n'
              b'\t\t<outline text="Caf\xe9" _note="a note&#10;two lines" created="Mon, 31 Oct 2005" isComment="true">\n'
              b'\t\t\t<outline text="Inner" myTag="x"/>\n\t\t</outline>\n'
              b'\t\t<outline text="Feeds" type="rss" xmlUrl="http://e.com/r?a=1&amp;b=2"/>\n'
              b'\t\t<outline text="Later"/>\n\t</body>\n</opml>\n')
# A list with no rows yet: its body one empty tag.
NOTHING_OPML = (b'<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0">\n\t<head>\n\t\t<title>Nothing</title>\n'
                b'\t</head>\n\t<body/>\n</opml>\n')
# A feed list whose rows the user deletes, every one.
CLEARED_OPML = (b'<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0">\n  <head>\n    <title>Feeds</title>\n'
                b'    <ownerName>Zo</ownerName>\n  </head>\n  <body>\n    <outline text="One"/>\n'
                b'    <outline text="Two"/>\n  </body>\n</opml>\n')
# Letters by their HTML names, which no other XML reader knows: a save writes the letters.
NAMED_OPML = (b'<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0">\n  <head>\n    <title>Feeds</title>\n'
              b'  </head>\n  <body>\n    <outline text="Caf&eacute; cr&egrave;me"/>\n  </body>\n</opml>\n')
# A save writes an element on a line of its own: this one, beside a row's tag, it cannot keep.
# As LibreOffice Writer writes a short list: style sheet, page setup, indents, a line break, escapes with fallbacks.
WRITER_RTF = (b"{\\rtf1\\ansi\\deff0\\adeflang1025\n"
              b"{\\fonttbl{\\f0\\froman\\fprq2\\fcharset0 Liberation Serif{\\*\\falt Times New Roman};}}\n"
              b"{\\colortbl;\\red0\\green0\\blue0;\\red201\\green33\\blue30;}\n"
              b"{\\stylesheet{\\s0\\snext0\\loch\\f0\\fs24\\lang2057 Normal;}}\n"
              b"{\\info{\\creator Writer}}\\deftab709\\pgwsxn11906\\pghsxn16838\\marglsxn1134\\margrsxn1134\n"
              b"\\pard\\plain \\s0\\loch\\f0\\fs24\\lang2057 Groceries\\par\n"
              b"\\pard\\plain \\s0\\li709\\loch\\f0\\fs24 {\\b Cr\\u232\\'e8me} fra\\u238\\'eeche\\par\n"
              b"\\pard\\plain \\s0\\li709\\loch\\f0\\fs24 {\\cf2 Caf\\u233\\'e9 beans}\\par\n"
              b"\\pard\\plain \\s0\\loch\\f0\\fs24 Hardware\\line nails\\par\n}\n")
STRAY_OPML = (b'<?xml version="1.0" encoding="UTF-8"?>\n<opml version="2.0"><head><title>Notes</title></head>\n'
              b'<body>\n<outline text="One"/> <link href="keep.html"/>\n<outline text="Two"/>\n</body></opml>\n')


def shoot(name):
    if SHOTS:
        subprocess.run(["import", "-window", "root", os.path.join(SHOTS, name + ".png")], check=False)


def as_user():
    """The command prefix that runs a program as a user the file modes bind."""
    if os.geteuid() != 0:
        return []
    if not shutil.which("setpriv"):
        raise RuntimeError("setpriv is not installed")
    return ["setpriv", "--reuid=%d" % NOBODY, "--regid=%d" % NOBODY, "--clear-groups"]


def give(path):
    if os.geteuid() == 0:
        os.chown(path, NOBODY, NOBODY)


def write(path, data, mode=0o644):
    with open(path, "wb") as f:
        f.write(data)
    give(path)
    os.chmod(path, mode)


def with_namespaces(path):
    """Each row's attributes as a namespace-aware expat reader reads them."""
    parser = xml.parsers.expat.ParserCreate(namespace_separator=" ")
    rows = []
    parser.StartElementHandler = lambda name, attributes: rows.append(attributes) if name == "outline" else None
    with open(path, "rb") as f:
        parser.ParseFile(f)
    return rows


class Corvel:
    def __init__(self, root, env, document):
        self.name = os.path.basename(document)
        self.log = open(os.path.join(root, "corvel-%s.log" % self.name), "w")
        self.child = subprocess.Popen(as_user() + [PROGRAM, document], env=env, stdout=self.log,
                                      stderr=subprocess.STDOUT)
        found = wait_for(lambda: windows("^%s$" % self.name.replace(".", "\\.")), 90)
        check(found, "%s opens in a window: %s" % (self.name, window_titles()))
        self.window = found[0] if found else None
        time.sleep(1)

    def windows(self):
        return windows("^%s$" % self.name.replace(".", "\\."))

    def save(self):
        press_in(self.window, "ctrl+s")

    def saved(self, path):
        """Ctrl+S, and the bytes it wrote to path (None when it wrote nothing)."""
        before = os.stat(path).st_mtime_ns
        self.save()
        if not check(wait_for(lambda: os.stat(path).st_mtime_ns != before, 30), "Ctrl+S saves %s" % self.name):
            return None
        time.sleep(1)
        return open(path, "rb").read()

    def stop(self):
        self.child.terminate()
        try:
            self.child.wait(20)
        except subprocess.TimeoutExpired:
            self.child.kill()
        self.log.close()


def add_to_last_row(window, text):
    """End selects the last row, a letter edits its topic; text goes at its end and Escape ends the edit."""
    press_in(window, "End")
    time.sleep(1)
    press_in(window, "e")
    time.sleep(1)
    subprocess.run(["xdotool", "key", "End"], check=False)
    subprocess.run(["xdotool", "type", "--delay", "100", text], check=False)
    time.sleep(1)
    subprocess.run(["xdotool", "key", "Escape"], check=False)
    time.sleep(1)


def opened_as_user(root, env, path, name):
    """Corvel started as the user on PATH, its output in ROOT: (the process, its log, the window named NAME)."""
    log = open(os.path.join(root, "corvel-%s.log" % name), "w")
    child = subprocess.Popen(as_user() + [PROGRAM, path], env=env, stdout=log, stderr=subprocess.STDOUT)
    found = wait_for(lambda: windows("^%s$" % name), 90)
    check(found, "%s opens in a window named %s: %s" % (os.path.basename(path), name, window_titles()))
    return child, log, found


def export_into_itself(window, name):
    """Save To from WINDOW, the panel's offer (the file itself, tabbed text), Replace: whether the panel went."""
    press_in(window, "ctrl+alt+s")
    if not check(wait_for(lambda: windows("^Save To$"), 20), "Save To opens its panel: %s" % window_titles()):
        return None
    time.sleep(1)
    subprocess.run(["xdotool", "key", "Return"], check=False)
    if not check(wait_for(lambda: windows("^Corvel 3$"), 20), "the panel asks before replacing %s" % name):
        return None
    time.sleep(1)
    subprocess.run(["xdotool", "key", "Return"], check=False)  # Replace
    return wait_for(lambda: not windows("^Save To$"), 20)


def written_into_itself(window, path, what):
    """Save To into the file at PATH, which must be written: its bytes then."""
    before = os.stat(path).st_mtime_ns
    export_into_itself(window, os.path.basename(path))
    check(wait_for(lambda: os.stat(path).st_mtime_ns != before, 30), "%s writes %s" % (what, os.path.basename(path)))
    time.sleep(1)
    return open(path, "rb").read()


def user_of_its_own(root, name, settings):
    """A home under ROOT with a "chores" folder, owned by the user Corvel runs as: (the home, its environment)."""
    home = os.path.join(root, name)
    os.makedirs(home)
    env = private_user(home)
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    env["XDG_RUNTIME_DIR"] = os.path.join(home, "runtime")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
    write_settings(env["XDG_CONFIG_HOME"], settings)
    os.makedirs(os.path.join(home, "chores"))
    subprocess.run(["chown", "-R", "%d:%d" % (NOBODY, NOBODY), home] if os.geteuid() == 0 else ["true"], check=True)
    return home, env


def stopped(child, log):
    """Ends a Corvel started by opened_as_user, and closes its log."""
    child.terminate()
    try:
        child.wait(20)
    except subprocess.TimeoutExpired:
        child.kill()
    log.close()


def new_row_after(window, key, text):
    """KEY selects a row, Return adds one after it, TEXT is typed into it and Escape ends the edit."""
    press_in(window, key)
    time.sleep(1)
    press_in(window, "Return")
    time.sleep(1)
    subprocess.run(["xdotool", "type", "--delay", "100", text], check=False)
    time.sleep(1)
    subprocess.run(["xdotool", "key", "Escape"], check=False)
    time.sleep(1)


def export_numbered_list(root, settings):
    """A numbered list exported back into itself: unedited, byte for byte; rows added by keys take the
    next numbers and the rows after them follow on. A user of its own, as the edit leaves a backup."""
    home, env = user_of_its_own(root, "numbered-user", settings)
    path = os.path.join(home, "chores", "Todo.txt")
    original = b"1. Buy milk\n2. Call Bob\n"
    write(path, original)
    child, log, found = opened_as_user(root, env, path, "Todo")
    if found:
        time.sleep(1)
        saved = written_into_itself(found[0], path, "the unedited export")
        check(saved == original, "unedited, Todo.txt keeps every byte: %r" % saved)
        new_row_after(found[0], "End", "Pay rent")
        new_row_after(found[0], "Home", "Post office")
        shoot("numbered-list-rows-added")
        saved = written_into_itself(found[0], path, "the export")
        check(saved == b"1. Buy milk\n2. Post office\n3. Call Bob\n4. Pay rent\n",
              "the rows typed in are numbered in turn and the rows after them follow on: %r" % saved)
    stopped(child, log)


def export_after_failed_export(root, settings):
    """A Save To that failed, then one that may write: the second is not asked about another program.

    A user of its own: the backup the edit leaves is offered to no later launch."""
    home, env = user_of_its_own(root, "second-user", settings)
    folder = os.path.join(home, "chores")
    path = os.path.join(folder, "Chores.txt")
    original = b"Dishes\n\tSoap\nLaundry\n"
    write(path, original)
    child, log, found = opened_as_user(root, env, path, "Chores")

    if found:
        time.sleep(1)
        new_row_after(found[0], "End", "Groceries")
        os.chmod(folder, 0o555)
        export_into_itself(found[0], "Chores.txt")
        told = wait_for(lambda: [w for w in windows(".") if w not in found and not windows("^Save To$")], 30)
        check(told, "the export into the read-only folder says it failed: %s" % window_titles())
        time.sleep(1)
        shoot("export-into-read-only-folder")
        check(open(path, "rb").read() == original, "the failed export leaves Chores.txt's bytes as they were")
        check(sorted(os.listdir(folder)) == ["Chores.txt"], "nothing is left beside Chores.txt: %s" % os.listdir(folder))
        subprocess.run(["xdotool", "key", "Return"], check=False)
        check(wait_for(lambda: windows(".") == found, 20), "the failure's message goes: %s" % window_titles())
        os.chmod(folder, 0o755)
        before = os.stat(path).st_mtime_ns
        export_into_itself(found[0], "Chores.txt")
        # Either the file is written or something asks first.
        outcome = wait_for(lambda: "written" if os.stat(path).st_mtime_ns != before
                           else "asked: " + window_titles() if windows("^Corvel 3$") else None, 30)
        shoot("export-after-failed-export")
        check(outcome == "written",
              "the export after the failed one writes Chores.txt without asking about another program: %s" % outcome)
        time.sleep(1)
        saved = open(path, "rb").read()
        check(saved == b"Dishes\n\tSoap\nLaundry\nGroceries\n", "Chores.txt holds the row typed in: %r" % saved)
        if outcome != "written":
            subprocess.run(["xdotool", "key", "Escape"], check=False)
    os.chmod(folder, 0o755)
    stopped(child, log)


def main():
    if missing_tool("xdotool", "openbox", "xprop"):
        return 1
    manager = start_window_manager()
    root = scratch_folder("corvel-saves-")
    os.chmod(root, 0o755)
    env = private_user(root)
    env["ASAN_OPTIONS"] = "detect_leaks=0"
    env["XDG_RUNTIME_DIR"] = os.path.join(root, "runtime")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)  # the session bus is not this user's
    settings = {"CVHighestBundleVersionRun": "999", "CVNewOutlineOnLaunch": "false", "CVReOpenOutlinesOnLaunch": "false",
                "CVLastExportedType": "NSStringPboardType"}
    write_settings(env["XDG_CONFIG_HOME"], settings)
    subprocess.run(["chown", "-R", "%d:%d" % (NOBODY, NOBODY), root] if os.geteuid() == 0 else ["true"], check=True)
    files = os.path.join(root, "files")
    os.makedirs(files)
    give(files)
    try:
        # Read-only outlines: a clear refusal, nothing written.
        for name, data in (("Locked.cv3", open(SAMPLE, "rb").read()), ("Locked.opml", PLAIN_OPML)):
            path = os.path.join(files, name)
            write(path, data, 0o444)
            corvel = Corvel(root, env, path)
            if corvel.window:
                corvel.save()
                check(wait_for(lambda: len(corvel.windows()) > 1, 20),
                      "Ctrl+S on the read-only %s says it cannot save: %s" % (name, window_titles()))
                shoot("read-only-" + name)
                check(open(path, "rb").read() == data, "the read-only %s keeps its bytes" % name)
                check(os.stat(path).st_mode & 0o777 == 0o444, "the read-only %s stays read-only" % name)
                check(sorted(os.listdir(files)) == [name], "nothing is left beside %s: %s" % (name, os.listdir(files)))
            corvel.stop()
            os.remove(path)

        # A second name sees the save.
        path = os.path.join(files, "Links.opml")
        other = os.path.join(files, "Links (shared).opml")
        write(path, PLAIN_OPML, 0o600)
        os.link(path, other)
        corvel = Corvel(root, env, path)
        saved = corvel.saved(path) if corvel.window else None
        if saved is not None:
            check(saved == PLAIN_OPML, "the save keeps every byte of Links.opml: %r" % saved)
            check(open(other, "rb").read() == saved, "the file's second name shows the save")
            check(os.stat(path).st_ino == os.stat(other).st_ino and os.stat(path).st_nlink == 2,
                  "both names stay one file")
            check(os.stat(path).st_mode & 0o777 == 0o600, "the file keeps its mode 0600")
        corvel.stop()

        # Another user's file stays theirs.
        if os.geteuid() == 0:
            shared = os.path.join(root, "shared")
            os.makedirs(shared)
            os.chmod(shared, 0o777)
            path = os.path.join(shared, "Team.opml")
            with open(path, "wb") as f:
                f.write(PLAIN_OPML)
            os.chmod(path, 0o666)
            was = os.stat(path)
            corvel = Corvel(root, env, path)
            saved = corvel.saved(path) if corvel.window else None
            if saved is not None:
                check(saved == PLAIN_OPML, "the save keeps every byte of Team.opml: %r" % saved)
                now = os.stat(path)
                check((now.st_uid, now.st_gid) == (was.st_uid, was.st_gid),
                      "Team.opml stays its owner's: %d:%d, was %d:%d" % (now.st_uid, now.st_gid, was.st_uid, was.st_gid))
                check(now.st_ino == was.st_ino and now.st_mode & 0o777 == 0o666, "Team.opml is the same file, mode 0666")
                check(os.listdir(shared) == ["Team.opml"], "nothing is left beside Team.opml: %s" % os.listdir(shared))
            corvel.stop()

        # A file of the user's in a group the user is not in (an administrator shared it with the group):
        # the save keeps its group, mode, tags and access list, native or OPML.
        if os.geteuid() == 0:
            team = os.path.join(root, "team")
            os.makedirs(team)
            give(team)
            for name, data in (("Shared.cv3", open(SAMPLE, "rb").read()), ("Shared.opml", PLAIN_OPML)):
                path = os.path.join(team, name)
                write(path, data, 0o640)
                os.chown(path, NOBODY, USERS)
                os.chmod(path, 0o640)
                os.setxattr(path, "user.xdg.tags", b"team")
                os.setxattr(path, "system.posix_acl_access", READ_ACCESS_FOR_ROOT)
                acl = os.getxattr(path, "system.posix_acl_access")
                corvel = Corvel(root, env, path)
                if corvel.window:
                    add_to_last_row(corvel.window, " done")
                    saved = corvel.saved(path)
                    if saved is not None:
                        shoot("saved-in-a-group-not-the-users-" + name)
                        check(saved != data, "the edit of %s is saved" % name)
                        now = os.stat(path)
                        check((now.st_uid, now.st_gid) == (NOBODY, USERS),
                              "%s keeps its group: %d:%d, was %d:%d" % (name, now.st_uid, now.st_gid, NOBODY, USERS))
                        check(now.st_mode & 0o777 == 0o640, "%s keeps its mode 0640: %o" % (name, now.st_mode & 0o777))
                        kept = {n: os.getxattr(path, n) for n in os.listxattr(path)}
                        check(kept.get("user.xdg.tags") == b"team" and kept.get("system.posix_acl_access") == acl,
                              "%s keeps its tags and access list: %s" % (name, kept))
                        check(os.listdir(team) == [name], "nothing is left beside %s: %s" % (name, os.listdir(team)))
                corvel.stop()
                os.remove(path)

        # What another program wrote around the rows comes back.
        path = os.path.join(files, "Reading.opml")
        write(path, LATIN1_OPML)
        os.setxattr(path, "user.xdg.tags", b"reading,2024")
        corvel = Corvel(root, env, path)
        saved = corvel.saved(path) if corvel.window else None
        if saved is not None:
            shoot("saved-latin1-opml")
            check(os.getxattr(path, "user.xdg.tags") == b"reading,2024" if "user.xdg.tags" in os.listxattr(path) else False,
                  "the file keeps the tags a file manager gave it: %s" % os.listxattr(path))
            check(saved.startswith(b'<?xml version="1.0" encoding="ISO-8859-1"?>\n'
                                   b'<?xml-stylesheet type="text/xsl" href="opml.xsl"?>\n'
                                   b'<!-- Exported by Another Outliner -->\n'),
                  "the encoding, the style sheet and the comment stay: %r" % saved[:200])
            dc = "http://purl.org/dc/elements/1.1/ "
            try:
                rows = with_namespaces(path)
            except xml.parsers.expat.ExpatError as e:
                rows = []
                check(False, "the saved file reads as XML with namespaces: %s" % e)
            check(len(rows) == 2 and rows[0].get(dc + "creator") == "Zo\u00eb" and rows[1].get(dc + "date") == "2024",
                  "the rows keep their attributes in their namespace: %s" % rows)
        corvel.stop()

        # Another program's way of writing its file comes back as it was.
        path = os.path.join(files, "Windows.opml")
        write(path, WINDOWS_OPML)
        corvel = Corvel(root, env, path)
        saved = corvel.saved(path) if corvel.window else None
        if saved is not None:
            original = os.path.join(root, "windows-original.opml")
            with open(original, "wb") as f:
                f.write(WINDOWS_OPML)
            compared = subprocess.run(["cmp", original, path], stdout=subprocess.PIPE, universal_newlines=True)
            check(compared.returncode == 0, "cmp finds Windows.opml as it was: %s %r" % (compared.stdout, saved))
        corvel.stop()

        # One row edited by keys: only its line changes; its neighbours keep their own spelling, and
        # comments among the rows stay where they were.
        for name, before, row, shot in (("Tickets.opml", TICKETS_OPML, b"<outline text='Later'/>", "saved-edited-tickets"),
                                        ("Commented.opml", COMMENTED_OPML, b'<outline text="Later"/>',
                                         "saved-edited-commented"),
                                        ("Extras.opml", EXTRAS_OPML, b'<outline text="Later"/>', "saved-edited-extras"),
                                        ("Feeds.opml", FEEDS_OPML, b'<outline text="Later"/>', "saved-edited-feeds"),
                                        ("Spaced.opml", SPACED_OPML, b'<outline text="Later"/>', "saved-edited-spaced"),
                                        ("Declared.opml", DECLARED_OPML, b'<outline text="Later"/>',
                                         "saved-edited-declared"),
                                        ("Tagged.opml", TAGGED_OPML, b'<outline text="Later"/>', "saved-edited-tagged"),
                                        ("Ends.opml", ENDS_OPML, b'<outline text="Later"/>', "saved-edited-ends"),
                                        ("OneLine.opml", ONE_LINE_OPML, b'<outline text="Later"/>',
                                         "saved-edited-one-line"),
                                        ("Radio.opml", RADIO_OPML, b'<outline text="Later"/>', "saved-edited-radio")):
            path = os.path.join(files, name)
            write(path, before)
            corvel = Corvel(root, env, path)
            if corvel.window:
                add_to_last_row(corvel.window, " done")
                saved = corvel.saved(path)
                if saved is not None:
                    shoot(shot)
                    original = os.path.join(root, "original-" + name)
                    with open(original, "wb") as f:
                        f.write(before)
                    compared = subprocess.run(["diff", original, path], stdout=subprocess.PIPE, universal_newlines=True)
                    check(saved == before.replace(row, b'<outline text="Later done"/>'),
                          "only the edited row's line of %s changes: %s" % (name, compared.stdout))
            corvel.stop()

        # Every row deleted by keys: Ctrl+S writes an OPML document still, its head as it was and its body empty,
        # not an empty file no reader opens.
        path = os.path.join(files, "Cleared.opml")
        write(path, CLEARED_OPML)
        corvel = Corvel(root, env, path)
        if corvel.window:
            press_in(corvel.window, "ctrl+a")
            time.sleep(1)
            press_in(corvel.window, "Delete")
            time.sleep(1)
            saved = corvel.saved(path)
            if saved is not None:
                shoot("saved-every-row-deleted")
                head = CLEARED_OPML[:CLEARED_OPML.index(b"  <body>")]
                check(saved.startswith(head) and b"<outline" not in saved and b"<body>" in saved,
                      "Cleared.opml with every row deleted saves its head and an empty body: %r" % saved)
                parser = xml.parsers.expat.ParserCreate(namespace_separator=" ")
                try:
                    parser.Parse(saved, True)
                except xml.parsers.expat.ExpatError as error:
                    check(False, "Cleared.opml saved is XML: %s %r" % (error, saved))
        corvel.stop()

        # A body with no rows keeps its one tag: saved unedited, and once a row typed in is deleted.
        path = os.path.join(files, "Nothing.opml")
        write(path, NOTHING_OPML)
        corvel = Corvel(root, env, path)
        if corvel.window:
            saved = corvel.saved(path)
            if saved is not None:
                check(saved == NOTHING_OPML, "Nothing.opml saved unedited keeps every byte: %r" % saved)
            press_in(corvel.window, "Return")
            time.sleep(1)
            subprocess.run(["xdotool", "type", "--delay", "100", "First"], check=False)
            time.sleep(1)
            subprocess.run(["xdotool", "key", "Escape"], check=False)
            time.sleep(1)
            saved = corvel.saved(path)
            shoot("saved-row-in-empty-body")
            if saved is not None:
                check(b'\t<body>\n\t\t<outline text="First"/>\n\t</body>\n' in saved,
                      "the row typed into Nothing.opml is saved in its body, indented with tabs as its head is: %r" % saved)
            press_in(corvel.window, "ctrl+a")
            time.sleep(1)
            press_in(corvel.window, "Delete")
            time.sleep(1)
            saved = corvel.saved(path)
            if saved is not None:
                shoot("saved-empty-body")
                check(saved == NOTHING_OPML, "Nothing.opml with its row deleted is as it was: %r" % saved)
        corvel.stop()

        # What a save cannot keep is asked about first.
        for name, data, what, shot in (("Notes.opml", STRAY_OPML, "an element beside a row's tag",
                                        "asked-before-losing-an-element"),
                                       ("Named.opml", NAMED_OPML, "a letter by its HTML name",
                                        "asked-before-writing-html-names")):
            path = os.path.join(files, name)
            write(path, data)
            corvel = Corvel(root, env, path)
            if corvel.window:
                corvel.save()
                check(wait_for(lambda: windows("^Corvel 3$"), 20),
                      "Ctrl+S on an OPML file with %s asks first: %s" % (what, window_titles()))
                shoot(shot)
                subprocess.run(["xdotool", "key", "Escape"], check=False)
                time.sleep(2)
                check(open(path, "rb").read() == data, "after Cancel %s keeps every byte" % name)
            corvel.stop()
        # A word processor's RTF exported back into itself as RTF: asked first, Cancel writes nothing.
        path = os.path.join(files, "Shopping.rtf")
        write(path, WRITER_RTF)
        write_settings(env["XDG_CONFIG_HOME"], dict(settings, CVLastExportedType="CVRTFPboardType"))
        child, log, found = opened_as_user(root, env, path, "Shopping")
        if found:
            time.sleep(1)
            press_in(found[0], "ctrl+alt+s")
            if check(wait_for(lambda: windows("^Save To$"), 20), "Save To opens its panel: %s" % window_titles()):
                time.sleep(1)
                subprocess.run(["xdotool", "key", "Return"], check=False)  # the file itself, as RTF
                if check(wait_for(lambda: windows("^Corvel 3$"), 20), "the panel asks before replacing Shopping.rtf"):
                    time.sleep(1)
                    subprocess.run(["xdotool", "key", "Return"], check=False)  # Replace
            asked = wait_for(lambda: windows("^Corvel 3$") and not windows("^Save To$"), 20)
            time.sleep(2)
            check(asked and open(path, "rb").read() == WRITER_RTF,
                  "the export asks before laying the word processor's document out as rows: %s" % window_titles())
            shoot("asked-before-exporting-over-rtf")
            subprocess.run(["xdotool", "key", "Escape"], check=False)
            time.sleep(2)
            check(not windows("^Corvel 3$"), "Cancel leaves no error behind: %s" % window_titles())
            check(open(path, "rb").read() == WRITER_RTF, "after Cancel Shopping.rtf keeps every byte")
        stopped(child, log)
        write_settings(env["XDG_CONFIG_HOME"], settings)

        # A text file exported back into itself keeps how it was written (last: its edit leaves a backup
        # that the next launch would offer).
        path = os.path.join(files, "Errands.txt")
        write(path, b"Caf\xe9 list  \r\n\tCr\xe8me\r\nLater")
        child, log, found = opened_as_user(root, env, path, "Errands")

        if found:
            time.sleep(1)
            saved = written_into_itself(found[0], path, "the export")
            shoot("exported-into-its-own-list")
            check(saved == b"Caf\xe9 list  \r\n\tCr\xe8me\r\nLater",
                  "Errands.txt stays the tab-indented Latin-1 list it was, byte for byte: %r" % saved)
            # A row Latin-1 cannot hold.
            press_in(found[0], "Return")
            time.sleep(1)
            subprocess.run(["xdotool", "type", "--delay", "100", "snow \u2603"], check=False)
            time.sleep(1)
            subprocess.run(["xdotool", "key", "Escape"], check=False)
            time.sleep(1)
            export_into_itself(found[0], "Errands.txt")
            asked = wait_for(lambda: len(windows("^Corvel 3$")) > 0 and not windows("^Save To$"), 20)
            check(asked, "the export asks before leaving Latin-1: %s" % window_titles())
            shoot("asked-before-leaving-latin1")
            subprocess.run(["xdotool", "key", "Escape"], check=False)
            time.sleep(2)
            check(not windows("^Corvel 3$"), "Cancel leaves no error behind: %s" % window_titles())
            check(open(path, "rb").read() == saved, "after Cancel Errands.txt keeps every byte")
            before = os.stat(path).st_mtime_ns
            export_into_itself(found[0], "Errands.txt")
            if check(wait_for(lambda: windows("^Corvel 3$") and not windows("^Save To$"), 20), "asked again"):
                time.sleep(1)
                subprocess.run(["xdotool", "key", "Return"], check=False)  # Save as UTF-8
            check(wait_for(lambda: os.stat(path).st_mtime_ns != before, 30), "Save as UTF-8 writes Errands.txt")
            time.sleep(1)
            utf8 = open(path, "rb").read()
            check(utf8 == b"Caf\xc3\xa9 list  \r\n\tCr\xc3\xa8me\r\nLater\r\nsnow \xe2\x98\x83",
                  "Errands.txt is the same list in UTF-8 with its CR LF: %r" % utf8)
        stopped(child, log)
        export_after_failed_export(root, settings)
        export_numbered_list(root, settings)
    finally:
        manager.terminate()
    status = finish()
    if status:
        for name in sorted(os.listdir(root)):
            if name.endswith(".log"):
                print("--", name)
                print(open(os.path.join(root, name)).read()[-2000:])
    return status


if __name__ == "__main__":
    sys.exit(main())
