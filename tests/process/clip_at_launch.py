#!/usr/bin/env python3
"""A clipping filed as Corvel starts goes under today's heading of the whole clippings file.

Usage: clip_at_launch.py PROGRAM FIXTURE
`corvel --clip "Default Clippings"` (the desktop's Add to Clippings) while no
Corvel runs starts one, which reopens last session's outlines and then files
the clipboard. A large clippings file reopened that way shows its first rows
before the rest are made, and today's heading is its last row, among the rest:
the clipping must go under that heading, not under a second one made among the
rows read so far.
"""
import json
import os
import subprocess
import sys

from corvel_ui import (check, corvel_script, finish, outline_of_parents, private_user, scratch_folder, wait_for,
                       write_settings)

PROGRAM = os.path.abspath(sys.argv[1])
FIXTURE = os.path.abspath(sys.argv[2])
CLIPPINGS = "Default Clippings"


def clipboard(env, text):
    """text on the clipboard, owned by xclip, which runs on until another owner takes it."""
    # Not on our output: it outlives this script, and whoever reads that would wait for it.
    subprocess.run(["xclip", "-selection", "clipboard"], input=text.encode(), env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def get(env, target):
    status, output = corvel_script(PROGRAM, env, "get", target)
    return json.loads(output) if status == 0 else None


def clipping_document(env):
    """Its index among the open documents, once Corvel answers and has it open."""
    names = get(env, "documents/name") or []
    return names.index(CLIPPINGS + ".cv3") + 1 if CLIPPINGS + ".cv3" in names else None


def clip(env, text):
    """`corvel --clip` with text on the clipboard, as the desktop's action runs it; the Corvel it starts."""
    clipboard(env, text)
    return subprocess.Popen([PROGRAM, "--clip", CLIPPINGS], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def end(process):
    process.terminate()
    process.wait(60)


def todays_heading():
    """The heading a clipping filed today goes under, as Corvel writes it."""
    env = private_user(scratch_folder("corvel-clip-heading-"))
    write_settings(env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "3.0.0"})
    process = clip(env, "a first clipping")
    try:
        index = wait_for(lambda: clipping_document(env), 60)
        check(index is not None, "a first clipping opens the clippings file")
        return get(env, "documents[%d]/children[-1]/topic" % index) if index else None
    finally:
        end(process)


def main():
    heading = todays_heading()
    check(bool(heading), "a first clipping is filed under a heading (%r)" % heading)
    if not heading:
        return finish()
    env = private_user(scratch_folder("corvel-clip-at-launch-"))
    folder = os.path.join(env["XDG_DATA_HOME"], "Corvel", "Corvel 3", "Clippings")
    os.makedirs(folder)
    path = os.path.join(folder, CLIPPINGS + ".cv3")
    # Well over a screen of rows and over a megabyte, so the reopen shows its first rows before the rest.
    made = outline_of_parents(FIXTURE, 4000, 3, "clippings")
    with open(made) as f:
        source = f.read()
    today = "<item><values><text><run><lit>%s</lit></run></text></values></item>\n" % heading
    with open(path, "w") as f:
        f.write(source.replace("</root>", today + "</root>", 1))
    check(os.path.getsize(path) > 1 << 20, "the clippings file is over a megabyte")
    write_settings(env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "3.0.0", "CVDocumentsToOpenOnLaunch": path})

    process = clip(env, "filed at launch")
    try:
        index = wait_for(lambda: clipping_document(env), 60)
        check(index is not None, "the clippings file is open")
        if index:
            tops = get(env, "documents[%d]/children/topic" % index) or []
            check(len(tops) == 4001, "the clippings keep their 4001 top rows, no heading added (%d)" % len(tops))
            check(tops.count(heading) == 1, "today's heading is there once (%d)" % tops.count(heading))
            check(tops[-1:] == [heading], "today's heading is still the last row (%r)" % tops[-1:])
            filed = get(env, "documents[%d]/children[-1]/children[1]/children/topic" % index)
            check(filed == ["filed at launch"], "the clipping is under today's heading (%r)" % filed)
    finally:
        end(process)
    return finish()


if __name__ == "__main__":
    sys.exit(main())
