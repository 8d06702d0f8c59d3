"""Corvel run as separate processes, one simulated user's settings and data
each: starting and stopping it, answering its alerts, reading its documents
through the scripting command line, and X servers of a test's own.
"""
import contextlib
import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

from corvel_ui import (check, corvel_script, output_of, press_in, press_in_active, private_user, start_window_manager, wait_for,
                       window_titles, windows, write_settings)


# Opens a gdb command file: no pager or questions, and the signals Corvel and Qt use
# among themselves passed on without stopping.
GDB_QUIET = ("set pagination off\nset confirm off\n"
             "handle SIGPIPE SIG32 SIG33 SIG34 SIG35 nostop noprint pass\n")


class Session:
    """Settings, data and documents of one simulated user of PROGRAM."""

    def __init__(self, program, settings):
        self.program = program
        self.root = tempfile.mkdtemp(prefix="corvel-launch-")
        self.env = private_user(self.root)
        # No release notes unless asked for: this is not a first start.
        write_settings(self.env["XDG_CONFIG_HOME"], dict({"CVHighestBundleVersionRun": "999"}, **settings))
        self.process = None
        self.log = None

    def start(self, *arguments):
        self.log = open(os.path.join(self.root, "corvel-%d.log" % time.time_ns()), "w+")
        self.process = subprocess.Popen([self.program] + list(arguments), env=self.env, stdout=self.log,
                                        stderr=subprocess.STDOUT, cwd=self.root)
        return self.process

    def output(self):
        if not self.log:
            return ""
        return output_of(self.log)

    def script(self, *arguments):
        return corvel_script(self.program, self.env, *arguments)

    def stop(self, how=signal.SIGTERM):
        if self.process and self.process.poll() is None:
            self.process.send_signal(how)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode if self.process else None

    def close(self):
        self.stop(signal.SIGKILL)
        shutil.rmtree(self.root, ignore_errors=True)


def package_with_attachment(fixture, package, file, contents):
    """The fixture as a package at `package` whose first row holds `file`, made of `contents` (bytes)."""
    os.makedirs(package)
    with open(fixture) as f:
        xml = f.read()
    xml = xml.replace("<attachments/>", '<attachments><attachment id="a1" file="%s"/></attachments>' % file, 1)
    xml = xml.replace("<lit>Write the yearly report</lit>", '<lit>Write the yearly report</lit><cell refid="a1"/>', 1)
    with open(os.path.join(package, "contents.xml"), "w") as f:
        f.write(xml)
    with open(os.path.join(package, file), "wb") as f:
        f.write(contents)
    return package


def wait_for_window(name, process, seconds=40):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = windows(name)
        if found:
            return found[0]
        if process.poll() is not None:
            return None
        time.sleep(0.25)
    return None


def answer_alert(title, process, key="Return", patience=10):
    """The alert titled TITLE answered by one press of KEY: whether it went.

    PATIENCE: seconds to wait for it to go; an answer that reads a large
    outline first keeps it up that long. One press only: a person's key
    reaches the alert, and an alert that needs a second one is a fault.
    """
    window = wait_for_window(title, process)
    if not check(window is not None, "an alert titled %r appears" % title):
        return False
    press_in(window, key)
    deadline = time.time() + patience
    while window in windows(title) and time.time() < deadline:
        time.sleep(0.2)
    return check(window not in windows(title), "the alert titled %r is answered by one press of %s; windows: %s"
                 % (title, key, window_titles()))


def session_screenshot(session, name):
    """The whole screen as NAME, among the session's files or in $CORVEL_SCREENSHOTS."""
    subprocess.run(["import", "-window", "root", os.path.join(os.environ.get("CORVEL_SCREENSHOTS", session.root), name)],
                   capture_output=True)


def answer_question(session, keys, what, title="^Corvel 3$"):
    """The question up now answered by KEYS: whether it was there and went."""
    question = wait_for(lambda: windows(title), 30)
    if not check(question, "%s: a question comes up; windows: %s\n%s" % (what, window_titles(), session.output())):
        return False
    session_screenshot(session, "%s.png" % what.replace(" ", "-"))
    press_in_active(question[0], keys)
    return check(wait_for(lambda: question[0] not in windows(title), 10), "%s: %s answers it" % (what, keys))


def hold_key_in(window, key, seconds):
    """A key held down on that window for that long, as a person holds it: the
    X server repeats it, and the repeats go wherever the focus goes."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True)
    subprocess.run(["xdotool", "keydown", key], capture_output=True)
    time.sleep(seconds)
    subprocess.run(["xdotool", "keyup", key], capture_output=True)


def stays_up(process, seconds=3):
    time.sleep(seconds)
    return process.poll() is None


def document_named(session, name):
    """The scripting specifier of the open document of that name (untitled ones have no file to name)."""
    status, output = session.script("get", "documents/name")
    names = json.loads(output) if status == 0 else []
    return "documents[%d]" % (names.index(name) + 1) if name in names else 'documents["%s"]' % name


def rows_of(session, document):
    status, output = session.script("get", "%s/rows/topic" % document)
    return output if status == 0 else "error %d: %s" % (status, output)


def private_x_server():
    """An X server of the caller's own, to take away under a running Corvel: (process, display)."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x900x24", "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    return server, ":" + number


@contextlib.contextmanager
def private_display(session):
    """An X server of the test's own under openbox, the display of SESSION and of this process
    while the block runs: yields the server, to take away under a running Corvel."""
    ours = os.environ.get("DISPLAY")
    server, display = private_x_server()
    manager = None
    try:
        os.environ["DISPLAY"] = session.env["DISPLAY"] = display
        manager = start_window_manager(display)
        yield server
    finally:
        if ours is not None:
            os.environ["DISPLAY"] = session.env["DISPLAY"] = ours
        for helper in (manager, server):
            if helper and helper.poll() is None:
                helper.kill()
                helper.wait()
