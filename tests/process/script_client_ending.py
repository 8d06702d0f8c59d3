#!/usr/bin/env python3
"""A script client whose Corvel ends before answering hears so at once.

Usage: script_client_ending.py PROGRAM CVFIXTURE
Runs PROGRAM (the corvel executable) under openbox on the display and session
bus this script runs in, on a generated outline of 100,000 rows, and sends it
`corvel --script print ... ToFile` of the whole outline. While Corvel writes
the PDF, it is killed with SIGKILL. The client must end then, with status 2
and a message that Corvel ended before answering: not the message for a
Corvel that did not answer in time (which it would be wrong to wait for, and
wrong to blame on a dialog).
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

from corvel_ui import check, corvel_script, finish, private_user, start_window_manager, stop, wait_for, write_settings

PROGRAM = os.path.abspath(sys.argv[1])
CVFIXTURE = os.path.abspath(sys.argv[2])


def writing(pid, path):
    """Whether process pid holds path open, or the file it draws that PDF into before putting it in place whole
    (print.pdf in a folder of its own)."""
    folder = "/proc/%d/fd" % pid
    try:
        names = os.listdir(folder)
    except OSError:
        return False
    for name in names:
        try:
            target = os.readlink(os.path.join(folder, name))
            if target == path or (target.endswith("/print.pdf") and "/Corvel-" in target):
                return True
        except OSError:
            pass
    return False


def main():
    root = tempfile.mkdtemp(prefix="corvel-script-ending-")
    env = private_user(root)
    write_settings(env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "999", "CVReOpenOutlinesOnLaunch": "false"})
    outline = os.path.join(root, "Large.cv3")
    subprocess.run([CVFIXTURE, "100000", outline], check=True)
    pdf = os.path.join(root, "Large.pdf")
    manager = start_window_manager()
    log = open(os.path.join(root, "corvel.log"), "w")
    corvel = subprocess.Popen([PROGRAM, outline], env=env, stdout=log, stderr=subprocess.STDOUT, cwd=root)
    client = None
    try:
        if not check(wait_for(lambda: corvel_script(PROGRAM, env, "count", "documents") == (0, "1"), 240),
                     "Corvel came up with the outline open"):
            return finish()
        client = subprocess.Popen([PROGRAM, "--script", "print", "orderedDocuments[1]", json.dumps({"ToFile": pdf})],
                                  env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        in_flight = wait_for(lambda: writing(corvel.pid, pdf) or client.poll() is not None, 240)
        if not check(in_flight and client.poll() is None,
                     "Corvel is writing the PDF while the client waits (client status %s)" % client.poll()):
            return finish()
        corvel.send_signal(signal.SIGKILL)
        corvel.wait()
        try:
            out, err = client.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            client.kill()
            out, err = client.communicate()
            check(False, "the client ended when Corvel did")
        check(client.returncode == 2, "the client failed with status 2: %s" % client.returncode)
        check(err.strip() == "Corvel ended before answering.",
              "the client says that Corvel ended before answering: %r %r" % (out, err))
    finally:
        if client and client.poll() is None:
            client.kill()
            client.wait()
        stop(corvel, 30)
        manager.kill()
        manager.wait()
        shutil.rmtree(root, ignore_errors=True)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
