"""What the scripts that drive a running Corvel share: checks that count,
private settings, windows found and keys sent with xdotool, the scripting
command line, and the outline as a screen reader finds it over AT-SPI.

ctest puts this folder on PYTHONPATH. pyatspi is imported only by the
functions that read the accessibility bus, so scripts that do not need it
run where it is not installed.
"""
import atexit
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

failures = []


def scratch_folder(prefix):
    """A new folder under the temporary folder, removed when the script ends."""
    folder = tempfile.mkdtemp(prefix=prefix)
    atexit.register(shutil.rmtree, folder, True)
    return folder


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)
    return condition


def finish():
    """The script's exit status, after saying how the checks went."""
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


def write_settings(config_home, settings):
    """Corvel's own settings file under config_home, with these keys in [General]."""
    folder = os.path.join(config_home, "Corvel")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Corvel 3.conf"), "w") as f:
        f.write("[General]\n")
        for key, value in settings.items():
            f.write("%s=%s\n" % (key, value))


def private_user(root):
    """An environment whose home, settings, data, cache and state are folders under root, on X."""
    env = dict(os.environ)
    env["HOME"] = root
    for var in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
        env[var] = os.path.join(root, var)
        os.makedirs(env[var])
    env["QT_QPA_PLATFORM"] = "xcb"
    env.pop("QT_ACCESSIBILITY", None)
    return env


def outline_of_parents(fixture, parents, children, name):
    """FIXTURE's header and styles around PARENTS collapsed rows of CHILDREN each, as NAME.cv3 in a folder of its own."""
    with open(fixture) as f:
        source = f.read()
    head = source[:source.index("<root>") + len("<root>")]
    tail = source[source.index("</root>"):]
    def row(title, children_xml=""):
        return "<item><values><text><run><lit>%s</lit></run></text></values>%s</item>" % (title, children_xml)
    rows = "".join(row("Row %d" % n, "<children>%s</children>" % "".join(row("Row %d.%d" % (n, c))
                                                                        for c in range(1, children + 1))) + "\n"
                   for n in range(1, parents + 1))
    path = os.path.join(scratch_folder("corvel-%s-" % name), name + ".cv3")
    with open(path, "w") as f:
        f.write(head + "\n" + rows + tail)
    return path


def corvel_script(program, env, *arguments):
    """`corvel --script ...`: its status and what it printed."""
    result = subprocess.run([program, "--script"] + list(arguments), env=env, capture_output=True, text=True,
                            timeout=60)
    return result.returncode, result.stdout.strip() + result.stderr.strip()


def wait_for(condition, seconds=40):
    """condition's first true value within seconds, else None."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.25)
    return None


def windows(name):
    """Visible windows whose title matches the regular expression name."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name], capture_output=True, text=True)
    return [w for w in result.stdout.split() if w]


def window_titles():
    """The titles of every visible window, for a failure's message."""
    return subprocess.run("for w in $(xdotool search --onlyvisible --name .); do xdotool getwindowname $w; done",
                          shell=True, capture_output=True, text=True).stdout


def keys_held_down():
    """The keycodes the X server holds down now."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    display = x11.XOpenDisplay(None)
    if not check(display, "the X server is reached to read which keys are down"):
        return set()
    keys = (ctypes.c_ubyte * 32)()
    x11.XQueryKeymap(ctypes.c_void_p(display), keys)
    x11.XCloseDisplay(ctypes.c_void_p(display))
    return {byte * 8 + bit for byte in range(32) for bit in range(8) if keys[byte] >> bit & 1}


def press_in(window, key):
    """A key for that window, once it has the focus, pressed and released through the keyboard as a person's.

    Not with xdotool's --window: that sends each event through the keyboard only while the window
    still has the focus, and the rest to the window by hand. A key whose press closes its window (Return
    on an alert) or opens another (Ctrl+Alt+S) then had its release sent by hand; the X server held the
    key down, dropped the next press of it and gave the next window only its release.
    """
    before = keys_held_down()
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "key", key], capture_output=True)
    held = keys_held_down() - before
    check(not held, "%s was let go of: the X server holds keycodes %s down" % (key, sorted(held)))


def press_in_active(window, keys):
    """Keys as a person types them: the window activated by the window manager, then XTEST key events.

    A person looks before answering: keys typed within half a second of the last
    ones, while a question is coming up, go to where the caret was."""
    subprocess.run(["xdotool", "windowactivate", "--sync", window], capture_output=True)
    time.sleep(0.6)
    subprocess.run(["xdotool", "key", "--delay", "120"] + keys.split(), capture_output=True)


def press(key):
    """A key for whatever has the focus."""
    subprocess.run(["xdotool", "key", key], check=False)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "50", text], check=False)


def start_accessible(program, fixture, stderr=None, more=()):
    """PROGRAM on a copy of FIXTURE (and of each fixture in more), with settings of its own and accessibility on.

    No release notes and no reopened documents in front; the copy keeps what
    the program writes beside its document out of the source tree.
    """
    home = scratch_folder("corvel-a11y-")
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", ASAN_OPTIONS="detect_leaks=0",
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_HOME=os.path.join(home, "data"))
    env.pop("QT_QPA_PLATFORM", None)
    write_settings(env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "3.0.0", "CVReOpenOutlinesOnLaunch": "false"})
    documents = []
    for source in (fixture,) + tuple(more):
        documents.append(os.path.join(home, os.path.basename(source)))
        shutil.copyfile(source, documents[-1])
    return subprocess.Popen([program] + documents, env=env, stderr=stderr)


def stop(child, seconds=10):
    """SIGTERM, and SIGKILL if it has not ended within seconds."""
    if child.poll() is None:
        child.terminate()
        try:
            child.wait(seconds)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()


def output_of(log):
    """What a program wrote so far to log, the file it writes its output to."""
    # Read through a file of its own: the program shares log's offset, and
    # seeking log would move where its next line goes.
    with open(log.name, errors="replace") as own:
        return own.read()


def showing(node):
    """Whether an accessible node is on screen now."""
    import pyatspi
    state = node.getState()
    return state.contains(pyatspi.STATE_SHOWING) and state.contains(pyatspi.STATE_VISIBLE)


def click(node):
    """A real left click in the middle of an accessible node."""
    import pyatspi
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", "--sync", str(box.x + box.width // 2), str(box.y + box.height // 2),
                    "click", "1"], capture_output=True)


def descendants(node, depth=0):
    """The node and every accessible below it, depth first."""
    if node is None or depth > 60:
        return
    yield node
    for index in range(node.childCount):
        yield from descendants(node.getChildAtIndex(index), depth + 1)


def find_tree(node):
    import pyatspi
    return pyatspi.findDescendant(node, lambda n: n is not None and n.getRole() == pyatspi.ROLE_TREE)


def wait_for_outline(program, seconds=60):
    """(application, tree) once PROGRAM's outline shows rows on the accessibility bus, else (None, None)."""
    import pyatspi
    names = {os.path.basename(program), "corvel", "Corvel 3"}
    desktop = pyatspi.Registry.getDesktop(0)
    deadline = time.time() + seconds
    while time.time() < deadline:
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name in names:
                tree = find_tree(app)
                if tree is not None and tree.childCount > 0:
                    return app, tree
        time.sleep(0.5)
    return None, None


def run_on_outline(checks, window_manager=False, stderr=None, more=()):
    """The exit status of checks(application, tree) run against `PROGRAM FIXTURE` from the command line.

    With window_manager, openbox manages the window first, so that real keys
    reach it as on a desktop. The program's errors go to stderr when given;
    the fixtures in more open beside FIXTURE.
    """
    program, fixture = sys.argv[1], sys.argv[2]
    manager = start_window_manager() if window_manager else None
    child = start_accessible(program, fixture, stderr=stderr, more=more)
    try:
        app, tree = wait_for_outline(program)
        if tree is None:
            print("FAIL: no outline tree appeared on the accessibility bus")
            return 1
        checks(app, tree)
    finally:
        stop(child)
        if manager:
            manager.kill()
    return finish()


def pump(seconds):
    """Lets the accessibility event listeners hear what arrived, for that long."""
    from gi.repository import GLib
    context = GLib.MainContext.default()
    end = time.time() + seconds
    while time.time() < end:
        if not context.iteration(False):
            time.sleep(0.05)


def activate(title):
    """Activates the visible window whose title matches, as a click on it would; false when none shows."""
    found = wait_for(lambda: windows(title))
    if found:
        subprocess.run(["xdotool", "windowactivate", "--sync", found[0]], capture_output=True)
    return bool(found)


def choose_with_clicks(app, title, name):
    """The menu bar's menu title opened with a click, then its item name clicked."""
    import pyatspi
    activate("reader")
    pump(0.5)
    bar = pyatspi.findDescendant(app, lambda n: n is not None and n.getRole() == pyatspi.ROLE_MENU_BAR and showing(n))
    top = bar and pyatspi.findDescendant(bar, lambda n: n is not None and n.name == title, True)
    if not check(top is not None, "the menu bar has %s" % title):
        return False
    click(top)
    item = wait_for(lambda: pyatspi.findDescendant(top, lambda n: n is not None and n.name == name and showing(n)), 10)
    if not check(item is not None, "%s shows %s" % (title, name)):
        press("Escape")
        return False
    click(item)
    return True


def screenshot(folder, name):
    """The whole screen in FOLDER/NAME.png, the pointer moved to a corner first: its path."""
    path = os.path.join(folder, name + ".png")
    subprocess.run(["xdotool", "mousemove", "1270", "890"], capture_output=True)
    pump(0.5)
    subprocess.run(["import", "-window", "root", path], capture_output=True)
    return path


def window_holding(app, title):
    """A showing frame or dialog of APP whose name holds TITLE."""
    import pyatspi
    return pyatspi.findDescendant(app, lambda n: n is not None and title in (n.name or "") and showing(n)
                                  and n.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG), True)


def preferences_pane(app, pane):
    """The Preferences window opened from the menu bar with clicks, its pane PANE chosen; None when it is not."""
    import pyatspi
    if not choose_with_clicks(app, "Edit", "Preferences..."):
        return None
    window = wait_for(lambda: window_holding(app, "Preferences"), 15)
    item = window and wait_for(lambda: pyatspi.findDescendant(window, lambda n: n is not None
                                                              and n.getRole() == pyatspi.ROLE_LIST_ITEM
                                                              and n.name == pane), 10)
    if not check(item is not None, "Preferences lists %s" % pane):
        return None
    click(item)
    return window


def run_parts(parts, tools):
    """The exit status of the parts named after PROGRAM FIXTURE on the command line (all when none), under openbox.

    Fails at once when one of tools is not installed: a part that needs it must not pass without it.
    """
    if missing_tool(*tools):
        print("FAIL: a tool the test needs is missing")
        return 1
    chosen = sys.argv[3:] or list(parts)
    manager = start_window_manager()
    try:
        for name in chosen:
            parts[name]()
    finally:
        manager.kill()
        manager.wait()
    return finish()


def missing_tool(*tools):
    """The first of tools that is not installed (said on the output), else None."""
    for tool in tools:
        if not shutil.which(tool):
            print(tool, "is not installed")
            return tool
    return None


def start_window_manager(display=None, seconds=20):
    """Openbox on DISPLAY (default: this process's), once it manages windows.

    Without a window manager no window is ever activated, so keyboard focus
    and the first keys of a window are not what a person gets. Raises if it
    cannot start: a test that needs one must not pass without it.
    """
    env = dict(os.environ)
    if display:
        env["DISPLAY"] = display
    config = scratch_folder("corvel-wm-")
    env["XDG_CONFIG_HOME"] = config
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def managing():
        if manager.poll() is not None:
            raise RuntimeError("openbox ended at start (status %s)" % manager.returncode)
        out = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                             capture_output=True, text=True).stdout
        return "window id" in out
    if not wait_for(managing, seconds):
        manager.kill()
        raise RuntimeError("no window manager came up on %s" % env.get("DISPLAY"))
    return manager
