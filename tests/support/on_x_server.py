#!/usr/bin/python3
"""Runs a command on an X server of its own: on_x_server.py [SERVER ARGS...] -- COMMAND...

xvfb-run -a guesses a free display from lock files and starts the server
afterwards, so two tests started together can both pick :99 and one of them
finds no server. Xvfb -displayfd takes the display itself, atomically, and
tells its number only once it accepts connections.

The server runs with -noreset: by default it resets when its last client
leaves, and drops a connection accepted but not yet set up at that moment, so
a program started as a short-lived xdotool ended could not open the display.
"""
import os
import signal
import subprocess
import sys


def main(argv):
    if "--" not in argv:
        sys.stderr.write("usage: on_x_server.py [SERVER ARGS...] -- COMMAND...\n")
        return 2
    cut = argv.index("--")
    server_args, command = argv[:cut], argv[cut + 1:]
    if not command:
        sys.stderr.write("on_x_server.py: no command\n")
        return 2
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-noreset"] + server_args,
                              pass_fds=(write,), stdout=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        server.wait()
        sys.stderr.write("on_x_server.py: Xvfb failed to start (exit %s)\n" % server.returncode)
        return 1
    env = dict(os.environ, DISPLAY=":" + number)
    env.pop("XAUTHORITY", None)
    # Run from a Wayland session, Qt prefers Wayland to DISPLAY: the program's windows came up on the
    # person's own desktop, out of reach of the test's keys.
    for var in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE"):
        env.pop(var, None)
    child = subprocess.Popen(command, env=env)
    # ctest's timeout and a caller's signal reach the command, and the server goes with it.
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda s, _f: child.send_signal(s))
    try:
        code = child.wait()
    finally:
        server.terminate()
        try:
            server.wait(10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
