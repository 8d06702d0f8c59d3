#!/usr/bin/env python3
"""The first keys in a new outline land in its first row, without a click.

Usage: first_keys.py PROGRAM [PART...]
Runs PROGRAM (the corvel executable) on the display and session bus this
script runs in (xvfb-run and dbus-run-session), under a window manager of
its own, and types with real X key events into whatever has the focus:
  - at launch with a fresh profile (the release notes open beside the new
    outline), text and Return fill the untitled outline's first row;
  - File > New (Ctrl+N) in a running Corvel makes an outline whose first row
    takes the text typed next, also when the typing follows at once, before
    the window system has moved the focus to the new window;
  - a file named at launch, as a file manager opens it, takes the keys typed
    at once, though the release notes of a first start or the outlines of the
    last session open with it;
  - File > New From Template, chosen in the menu by keyboard, makes an
    outline whose first row takes the text typed straight after Return;
  - after a start that offers the backup of an untitled outline, or of the
    last session's outline, the keys typed straight after Return answers the
    question land in the outline that comes up, every one of them (twelve
    rounds of it), and a Return held there adds no rows to it; words and a Tab
    typed as the question takes the focus answer nothing, and Return after a
    look opens every edit; Ctrl+N typed
    straight after that Return makes a new outline whose first row takes
    every letter typed after it, in order, and none of them reach the
    backup's outline (sixteen rounds of it).
  - a start that reports what it could not open (the last session's outline
    gone, a file named at launch that does not read, an untitled backup
    chosen that does not read), answered with Return
    and typed on at once: every key typed after that Return lands, in order,
    in the first row of the outline that comes up (three rounds of each); that
    outline is "Untitled", the only one (the backup that did not read is no
    outline of its own). So too with a dead key among those keys, in a
    German layout: its accent lands on the letter after it; and with Compose
    sequences: the letter they make lands, and a key that makes none (an
    arrow) in the middle of one ends it, as in a ready window.
  - Ctrl+W's question answered by a button's letter (Alt+D for "Don't Save",
    Alt+C for "Cancel") and typed on at once: the answer is that button's,
    and the keys after it go to the row being edited in the outline in front.
  - a first start typed at from the moment Corvel is started: once the first
    key lands in the untitled outline's first row, every key after it does,
    in order, and the release notes never take the focus (eight rounds);
  - File > Open Default Clippings on a fresh profile, chosen by keyboard and
    typed on at once: the clippings outline opens in this Corvel, in front,
    with no desktop program for the file, and takes the keys.
  - Ctrl+N typed on at once in other keyboard layouts: letters made with
    dead keys, AltGr and Shift, and Return, Tab and Backspace among the first
    keys, all reach the new outline in order (rows and indents as typed), and
    the outline behind keeps its rows; a key that makes no letter (an arrow)
    after a dead key drops its accent, there and after a report's Return.
  - Ctrl+N, a few letters and Ctrl+Z typed at once: the undo takes back the
    letters in the new outline, never a change of the outline behind.
  - `corvel` run again after the last outline was closed brings up a new
    outline, whose first row takes the keys typed at once; run from another
    desktop than its outline's, it brings the outline to that desktop, and
    the keys typed at once go on in the row being edited.
  - Preferences or the Find panel closed with Escape or Ctrl+W and typed on
    at once: every key lands in the row being edited in the outline behind.
  - letters, a dead key's letter, Return and a Compose sequence typed while
    Corvel is busy (stopped, so that it reads them all at once): each lands
    in turn, the composed letters never ahead of keys typed before them.
Parts named after PROGRAM run alone.
Nothing here gives the focus to a window: the keys go where a person's would.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from corvel_ui import (missing_tool, check, corvel_script, finish, output_of, private_user, press, start_window_manager, stop, type_text,
                       wait_for, window_titles, windows, write_settings)

PROGRAM = os.path.abspath(sys.argv[1])


def documents(env):
    status, output = corvel_script(PROGRAM, env, "get", "documents/name")
    return json.loads(output) if status == 0 else []


def first_topics(env, name):
    """The topics of the top rows of the open document of that name."""
    names = documents(env)
    if name not in names:
        return "no document %r among %s" % (name, names)
    status, output = corvel_script(PROGRAM, env, "get", "documents[%d]/rows/topic" % (names.index(name) + 1))
    return json.loads(output) if status == 0 else "error %d: %s" % (status, output)


def type_into_focus(text):
    # A person looks at the new window for a moment before typing.
    time.sleep(1.0)
    type_text(text)
    press("Return")
    time.sleep(1.0)


def untitled_at_launch(prefix, reopen):
    """A private user whose Corvel starts on an untitled outline and autosaves only when asked."""
    root = tempfile.mkdtemp(prefix=prefix)
    env = private_user(root)
    write_settings(env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "999.0", "CVNewOutlineOnLaunch": "true",
                                            "CVReOpenOutlinesOnLaunch": "true" if reopen else "false",
                                            "CVAutosaveSeconds": "3600"})
    return root, env


def start(env, root, *files):
    log = open(os.path.join(root, "corvel.log"), "w+")
    return subprocess.Popen([PROGRAM] + list(files), env=env, stdout=log, stderr=subprocess.STDOUT, cwd=root), log


def launch_then_new():
    # A fresh profile: no settings at all, so the release notes come too.
    root = tempfile.mkdtemp(prefix="corvel-keys-")
    env = private_user(root)
    process, log = start(env, root)
    try:
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens at launch; windows: %s\n%s" % (window_titles(), output_of(log)))
        check(wait_for(lambda: windows("Release Notes")) is not None, "the release notes open on a first start")
        type_into_focus("first words")
        topics = first_topics(env, "Untitled")
        check(isinstance(topics, list) and topics[:1] == ["first words"],
              "at launch the typed text fills the first row: %s" % (topics,))

        press("ctrl+n")
        check(wait_for(lambda: windows("^Untitled 2$")) is not None,
              "Ctrl+N opens a new outline; windows: %s" % window_titles())
        type_into_focus("after new")
        topics = first_topics(env, "Untitled 2")
        check(isinstance(topics, list) and topics[:1] == ["after new"],
              "after Ctrl+N the typed text fills the new outline's first row: %s" % (topics,))

        # Typed straight after Ctrl+N, as a quick hand does: the keys that
        # arrive before the window manager activates the new window are the
        # new outline's too, not the previous one's.
        before = first_topics(env, "Untitled 2")
        subprocess.run(["xdotool", "key", "ctrl+n", "type", "--delay", "20", "quick hand"], check=False)
        press("Return")
        check(wait_for(lambda: windows("Untitled 3")) is not None,
              "Ctrl+N opens a third outline; windows: %s" % window_titles())
        time.sleep(1.0)
        topics = first_topics(env, "Untitled 3")
        check(isinstance(topics, list) and topics[:1] == ["quick hand"],
              "keys typed at once after Ctrl+N fill the new outline's first row: %s" % (topics,))
        check(first_topics(env, "Untitled 2") == before,
              "the previous outline keeps its rows: %s, was %s" % (first_topics(env, "Untitled 2"), before))
        check(process.poll() is None, "Corvel is still running:\n" + output_of(log))
    finally:
        stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)


def new_from_template():
    """File > New From Template > Default, by keyboard, and the keys typed at once after Return."""
    root, env = untitled_at_launch("corvel-template-keys-", reopen=False)
    process, log = start(env, root)
    try:
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens at launch; windows: %s\n%s" % (window_titles(), output_of(log)))
        type_into_focus("first outline")
        # The menu walked as a person walks it, looking at each step: File,
        # New From Template, its first entry (the built-in Default).
        subprocess.run(["xdotool", "key", "--delay", "400", "alt+f", "Down", "Right"], check=False)
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "Return", "type", "--delay", "20", "from the template"], check=False)
        press("Return")
        check(wait_for(lambda: windows("Untitled 2")) is not None,
              "New From Template opens a second outline; windows: %s" % window_titles())
        time.sleep(1.0)
        topics = first_topics(env, "Untitled 2")
        check(isinstance(topics, list) and topics[:1] == ["from the template"],
              "keys typed at once after New From Template fill the new outline's first row: %s" % (topics,))
        check(first_topics(env, "Untitled") == ["first outline", ""],
              "the previous outline keeps its rows: %s" % (first_topics(env, "Untitled"),))
        check(process.poll() is None, "Corvel is still running:\n" + output_of(log))
    finally:
        stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)


def named_file_at_launch(last_session):
    """`corvel named.txt` on a first start (release notes) or with last_session's outline to reopen."""
    root = tempfile.mkdtemp(prefix="corvel-named-")
    env = private_user(root)
    named, other = os.path.join(root, "named.txt"), os.path.join(root, "other.txt")
    for path, rows in ((named, "Named one\nNamed two\n"), (other, "Other one\nOther two\n")):
        with open(path, "w") as f:
            f.write(rows)
    if last_session:
        settings = os.path.join(env["XDG_CONFIG_HOME"], "Corvel")
        os.makedirs(settings)
        with open(os.path.join(settings, "Corvel 3.conf"), "w") as f:
            # A version above any release: no release notes this time.
            f.write("[General]\nCVDocumentsToOpenOnLaunch=%s\nCVHighestBundleVersionRun=999.0\n" % other)
    process, log = start(env, root, named)
    try:
        beside = "other" if last_session else "Release Notes"
        check(wait_for(lambda: windows("^named$") and windows(beside)) is not None,
              "%s opens beside the named file; windows: %s\n%s" % (beside, window_titles(), output_of(log)))
        # Straight away, as a person types into the file they just opened.
        subprocess.run(["xdotool", "key", "Return", "type", "--delay", "20", "typed at once"], check=False)
        press("Escape")
        time.sleep(1.5)
        topics = first_topics(env, "named")
        check(isinstance(topics, list) and "typed at once" in topics,
              "the keys typed at launch reach the named file (%s open too): %s" % (beside, topics))
        if last_session:
            check(first_topics(env, "other") == ["Other one", "Other two"],
                  "the reopened outline keeps its rows: %s" % (first_topics(env, "other"),))
        check(process.poll() is None, "Corvel is still running:\n" + output_of(log))
    finally:
        stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)


def backup_left_at_launch(prefix, saved):
    """An untitled outline given "kept" (saved as Saved.cv3 and given "unsaved", if saved), ended by SIGTERM with
    its backup, and the start copied aside: (root, env, kept_start, name, the backup question's title)."""
    root, env = untitled_at_launch(prefix, reopen=True)
    kept_start = root + "-start"
    process, log = start(env, root)
    try:
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens; windows: %s\n%s" % (window_titles(), output_of(log)))
        type_into_focus("kept")
        name = "Untitled"
        if saved:
            name = "Saved.cv3"
            status, output = corvel_script(PROGRAM, env, "save", "documents[1]",
                                           json.dumps({"In": os.path.join(root, name)}))
            check(status == 0, "the outline is saved: %s" % output)
            check(wait_for(lambda: windows("^Saved")) is not None, "the window takes the file's name")
            type_into_focus("unsaved")
        process.send_signal(signal.SIGTERM)
        process.wait(60)
        shutil.copytree(root, kept_start, symlinks=True)
    except BaseException:
        stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(kept_start, ignore_errors=True)
        raise
    title = '^Backup of "Saved.cv3"$' if saved else "^Backup of an Untitled Document$"
    return root, env, kept_start, name, title


def answered_backup_at_launch(saved, held=False, times=1):
    """A start that asks about a backup, answered with Return (held down, if held) and typed on at once.

    The same start, times over: a key typed in the moment the answered question
    leaves the screen is lost only now and then.
    """
    root, env, kept_start, name, title = backup_left_at_launch("corvel-backup-keys-", saved)
    process = None
    try:
        for turn in range(1, times + 1):
            shutil.rmtree(root)
            shutil.copytree(kept_start, root, symlinks=True)
            process, log = start(env, root)
            alert = wait_for(lambda: windows(title))
            check(alert is not None,
                  "round %d: the backup is offered; windows: %s\n%s" % (turn, window_titles(), output_of(log)))
            # Answered by keyboard and typed on without waiting for the window.
            # Return held past the key's repeat delay: its repeats add no rows.
            answer = ["keydown", "Return", "sleep", "1.2", "keyup", "Return"] if held else ["key", "Return"]
            subprocess.run(["xdotool"] + answer + ["type", "--delay", "20", "typed at once"], check=False)
            press("Return")
            check(wait_for(lambda: windows(name.replace(".", r"\."))) is not None,
                  "round %d: the backup's outline opens; windows: %s" % (turn, window_titles()))
            time.sleep(1.5)
            topics = first_topics(env, name)
            expected = ["kept", "unsaved"] if saved else ["kept"]
            check(topics == expected + ["typed at once", ""],
                  "round %d: the keys typed as the %s backup was taken land in it: %s" % (turn, name, topics))
            check(process.poll() is None, "round %d: Corvel is still running:\n%s" % (turn, output_of(log)))
            stop(process, 30)
    finally:
        if process:
            stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(kept_start, ignore_errors=True)


def typing_over_a_backup_question(saved, times):
    """A start that asks about a backup, typed at as though the outline were up: no key answers it.

    Words typed as the question takes the focus were meant for an outline; a
    Tab among them (an indent) moved the focus to a button, and the next keys
    answered it: "old<Tab>ideas" deleted an untitled outline's backup unseen.
    The question waits for the person, and Return after a look opens the
    backup's outline with every edit.
    """
    root, env, kept_start, name, title = backup_left_at_launch("corvel-typed-at-backup-", saved)
    process = None
    try:
        for turn in range(1, times + 1):
            shutil.rmtree(root)
            shutil.copytree(kept_start, root, symlinks=True)
            process, log = start(env, root)
            question = wait_for(lambda: windows(title))
            check(question is not None,
                  "round %d: the backup is offered; windows: %s\n%s" % (turn, window_titles(), output_of(log)))
            active = lambda: subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True).stdout.strip()
            check(question and wait_for(lambda: active() in question, 20),
                  "round %d: the question takes the focus; windows: %s" % (turn, window_titles()))
            # Rows as an outline takes them: a Tab (an indent), its buttons' letters and a space among them.
            subprocess.run(["xdotool", "type", "--delay", "40", "old\tideas"], check=False)
            time.sleep(1.5)
            check(windows(title) == question and not windows(r"^(◆ )?%s" % name.replace(".", r"\.")),
                  "round %d: the typing answers nothing; windows: %s" % (turn, window_titles()))
            press("Return")
            check(wait_for(lambda: windows(r"^(◆ )?%s" % name.replace(".", r"\."))) is not None,
                  "round %d: Return opens the backup's outline; windows: %s" % (turn, window_titles()))
            time.sleep(1.0)
            expected = ["kept", "unsaved", ""] if saved else ["kept", ""]
            check(first_topics(env, name) == expected,
                  "round %d: every edit the backup kept is back: %s" % (turn, first_topics(env, name)))
            check(process.poll() is None, "round %d: Corvel is still running:\n%s" % (turn, output_of(log)))
            stop(process, 30)
    finally:
        if process:
            stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(kept_start, ignore_errors=True)


def new_outline_straight_after_the_backup_question(times):
    """Return on the backup question, and Ctrl+N with text at once, as a quick hand types them.

    The same start, times over: the window manager hands the focus about as the
    answered question goes, in an order that changes from one run to the next.
    """
    root, env = untitled_at_launch("corvel-backup-new-", reopen=True)
    kept_start = root + "-start"
    process, log = start(env, root)
    try:
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens; windows: %s\n%s" % (window_titles(), output_of(log)))
        type_into_focus("kept")
        status, output = corvel_script(PROGRAM, env, "save", "documents[1]",
                                       json.dumps({"In": os.path.join(root, "Saved.cv3")}))
        check(status == 0, "the outline is saved: %s" % output)
        check(wait_for(lambda: windows("^Saved")) is not None, "the window takes the file's name")
        type_into_focus("unsaved")
        process.send_signal(signal.SIGTERM)
        process.wait(60)
        # The backup, settings and file as the next start finds them, for every round.
        shutil.copytree(root, kept_start, symlinks=True)

        for turn in range(1, times + 1):
            shutil.rmtree(root)
            shutil.copytree(kept_start, root, symlinks=True)
            process, log = start(env, root)
            check(wait_for(lambda: windows('^Backup of "Saved.cv3"$')) is not None,
                  "round %d: the backup is offered; windows: %s\n%s" % (turn, window_titles(), output_of(log)))
            subprocess.run(["xdotool", "key", "Return", "ctrl+n", "type", "--delay", "20", "new at once"], check=False)
            check(wait_for(lambda: windows("^(◆ )?Untitled")) is not None,
                  "round %d: Ctrl+N typed at once opens a new outline; windows: %s" % (turn, window_titles()))
            time.sleep(1.5)
            # Every letter, in the order typed, and nothing else.
            topics = first_topics(env, "Untitled")
            check(topics == ["new at once"],
                  "round %d: the text typed after Ctrl+N is the new outline's: %s" % (turn, topics))
            # The empty row is the one the Return after "unsaved" made, as the backup holds it.
            check(first_topics(env, "Saved.cv3") == ["kept", "unsaved", ""],
                  "round %d: the backup's outline takes none of the keys: %s"
                  % (turn, first_topics(env, "Saved.cv3")))
            check(process.poll() is None, "round %d: Corvel is still running:\n%s" % (turn, output_of(log)))
            stop(process, 30)
    finally:
        stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)
        shutil.rmtree(kept_start, ignore_errors=True)


def a_report_at_launch_answered_and_typed_on(case, times, layout="us", keys=("type", "--delay", "20", "after the report"),
                                             typed="after the report", options=""):
    """A start with a report, answered with Return and typed on without waiting for a window.

    case: "gone" (the last session's outline no longer exists), "unreadable"
    (the file named at launch is not an outline), "backup" (the untitled
    backup the user chose to open does not read). keys, in that keyboard
    layout with those options, make the text typed.
    """
    for turn in range(1, times + 1):
        root = tempfile.mkdtemp(prefix="corvel-report-keys-")
        env = private_user(root)
        settings = {"CVHighestBundleVersionRun": "999.0", "CVNewOutlineOnLaunch": "true",
                    "CVReOpenOutlinesOnLaunch": "true", "CVAutosaveSeconds": "3600"}
        files = []
        name = "Untitled"
        write_settings(env["XDG_CONFIG_HOME"], settings)
        if case == "gone":
            settings["CVDocumentsToOpenOnLaunch"] = os.path.join(root, "gone", "Gone.cv3")
            write_settings(env["XDG_CONFIG_HOME"], settings)
            title = "^Error while loading$"
        elif case == "unreadable":
            files = [os.path.join(root, "Unreadable.cv3")]
            with open(files[0], "w") as f:
                f.write("<?xml version='1.0'?><not-an-outline")
            title = r"^Unreadable\.cv3$"
        else:
            # An untitled outline's backup, kept at a signal and then damaged.
            process, log = start(env, root)
            check(wait_for(lambda: windows("^Untitled$")) is not None,
                  "backup, round %d: the untitled outline opens; windows: %s" % (turn, window_titles()))
            type_into_focus("kept")
            process.send_signal(signal.SIGTERM)
            process.wait(60)
            backups = [os.path.join(folder, f) for folder, _, names in os.walk(env["XDG_DATA_HOME"])
                       for f in names if f.endswith(".cv3")]
            check(len(backups) == 1, "backup, round %d: the signal keeps one backup: %s" % (turn, backups))
            for backup in backups:
                with open(backup, "w") as f:
                    f.write("<?xml version='1.0'?><not-an-outline")
            title = "^Corvel 3$"
        process, log = start(env, root, *files)
        try:
            if case == "backup":
                check(wait_for(lambda: windows("^Backup of an Untitled Document$")) is not None,
                      "backup, round %d: the backup is offered; windows: %s" % (turn, window_titles()))
                time.sleep(0.5)
                press("Return")
            check(wait_for(lambda: windows(title)) is not None,
                  "%s, round %d: the start reports it; windows: %s\n%s" % (case, turn, window_titles(), output_of(log)))
            check(subprocess.run(["setxkbmap", "-layout", layout, "-option", "", "-option", options]).returncode == 0,
                  "%s %s: the layout is set" % (layout, options))
            subprocess.run(["xdotool", "key", "--delay", "20", "Return"] + list(keys), check=False)
            check(wait_for(lambda: windows(r"^(◆ )?%s\*?$" % name)) is not None,
                  "%s, round %d: an untitled outline follows; windows: %s" % (case, turn, window_titles()))
            time.sleep(1.5)
            topics = first_topics(env, name)
            check(topics == [typed],
                  "%s, round %d: the keys typed straight after Return on the report fill the outline's first row, "
                  "in order: %s, typed %s" % (case, turn, topics, keys))
            check(process.poll() is None, "%s, round %d: Corvel is still running:\n%s" % (case, turn, output_of(log)))
        finally:
            subprocess.run(["setxkbmap", "-layout", "us", "-option", ""])
            stop(process, 30)
            shutil.rmtree(root, ignore_errors=True)


def close_question_answered_by_its_letter(letter, closes):
    """Ctrl+W on an edited outline, its question answered by Alt+letter and typed on at once.

    The keys after the answer go where the caret is then: the row of the
    outline left in front when it closes, the row still being edited when the
    close is cancelled. They never answer the question again.
    """
    root, env = untitled_at_launch("corvel-close-keys-", reopen=False)
    process, log = start(env, root)
    try:
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens; windows: %s\n%s" % (window_titles(), output_of(log)))
        time.sleep(1.0)
        type_text("first outline")
        press("ctrl+n")
        check(wait_for(lambda: windows("^Untitled 2$")) is not None, "Ctrl+N opens a second outline")
        time.sleep(1.0)
        type_text("second outline")
        time.sleep(0.5)
        press("ctrl+w")
        check(wait_for(lambda: windows("^Corvel 3$")) is not None,
              "Alt+%s: Ctrl+W asks about the unsaved outline; windows: %s" % (letter, window_titles()))
        # A person reads the question, then answers and goes on typing.
        time.sleep(1.5)
        subprocess.run(["xdotool", "key", "alt+" + letter, "type", "--delay", "20", " more"], check=False)
        time.sleep(2.0)
        check(not windows("^Save$"), "Alt+%s: the keys typed after it bring up no save panel; windows: %s"
              % (letter, window_titles()))
        expected = {"Untitled": ["first outline more"]} if closes else \
            {"Untitled 2": ["second outline more"], "Untitled": ["first outline"]}
        check(sorted(documents(env)) == sorted(expected),
              "Alt+%s: the open outlines are %s: %s" % (letter, sorted(expected), documents(env)))
        for name, topics in expected.items():
            check(first_topics(env, name) == topics, "Alt+%s: the keys after the answer land in %s's row: %s"
                  % (letter, name, first_topics(env, name)))
        check(process.poll() is None, "Alt+%s: Corvel is still running:\n%s" % (letter, output_of(log)))
    finally:
        stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)


def typing_from_the_start_of_a_first_launch(times):
    """A first start (the release notes come too) typed at from the moment Corvel is started.

    The keys typed before the untitled outline's window is up reach no
    window of ours; from the first that lands on, every one lands in its
    first row, in order. The release notes never take the focus on the way:
    they come up behind the outline. The same start, times over: the window
    manager handed the focus about in an order that changed from run to run.
    """
    typed = "abcdefghijklmnopqrstuvwxyz" * 4
    for turn in range(1, times + 1):
        root = tempfile.mkdtemp(prefix="corvel-first-launch-")
        env = private_user(root)
        spy = subprocess.Popen(["xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"], stdout=subprocess.PIPE, text=True)
        process, log = start(env, root)
        try:
            subprocess.run(["xdotool", "type", "--delay", "40", typed], check=False)
            check(wait_for(lambda: windows("^(◆ )?Untitled") and windows("Release Notes")) is not None,
                  "round %d: the untitled outline and the release notes open; windows: %s\n%s"
                  % (turn, window_titles(), output_of(log)))
            time.sleep(1.0)
            spy.terminate()
            active = {int(line.split("#")[1], 16) for line in spy.communicate()[0].splitlines() if "#" in line}
            notes = {int(w) for w in windows("Release Notes")}
            check(not active & notes, "round %d: the release notes never took the focus: %s active, notes %s"
                  % (turn, sorted(map(hex, active)), sorted(map(hex, notes))))
            topics = first_topics(env, "Untitled")
            check(isinstance(topics, list) and len(topics) == 1 and topics[0] and typed.endswith(topics[0]),
                  "round %d: from the first key that landed, every key typed is in the first row, in order: %s"
                  % (turn, topics))
            check(process.poll() is None, "round %d: Corvel is still running:\n%s" % (turn, output_of(log)))
        finally:
            if spy.poll() is None:
                spy.kill()
                spy.wait()
            stop(process, 30)
            shutil.rmtree(root, ignore_errors=True)


def clippings_from_the_file_menu():
    """File > Open Default Clippings, by keyboard, on a fresh profile, and typed on at once.

    The clippings outline opens in this Corvel, in front, whether or not the
    desktop has a program for the file; the keys after Return are its, and
    none reach the outline that was being edited behind it.
    """
    root, env = untitled_at_launch("corvel-clippings-keys-", reopen=False)
    process, log = start(env, root)
    try:
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens at launch; windows: %s\n%s" % (window_titles(), output_of(log)))
        type_into_focus("first outline")
        # File, then down past New, New From Template, Edit Default Template,
        # Open and Open Recent to Open Default Clippings, a step at a time.
        subprocess.run(["xdotool", "key", "--delay", "300", "alt+f", "Down", "Down", "Down", "Down", "Down"], check=False)
        time.sleep(0.5)
        # Return chooses it; the next Return makes the empty outline's first row.
        subprocess.run(["xdotool", "key", "Return", "Return", "type", "--delay", "20", "Clipped at once"], check=False)
        check(wait_for(lambda: windows("^(◆ )?Default Clippings")) is not None,
              "Open Default Clippings opens the clippings outline; windows: %s\n%s" % (window_titles(), output_of(log)))
        time.sleep(1.0)
        check(first_topics(env, "Default Clippings.cv3") == ["Clipped at once"],
              "the keys typed at once land in the clippings outline: %s" % (first_topics(env, "Default Clippings.cv3"),))
        check(first_topics(env, "Untitled") == ["first outline", ""],
              "the outline behind keeps its rows: %s" % (first_topics(env, "Untitled"),))
        check(process.poll() is None, "Corvel is still running:\n" + output_of(log))
    finally:
        stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)



def a_second_corvel_with_every_window_closed():
    """`corvel` run again after the last outline was closed, and typed on once its outline shows.

    Corvel runs on without windows; the second `corvel` brings up a new
    outline, whose first row takes the keys typed at once.
    """
    root, env = untitled_at_launch("corvel-second-empty-", reopen=False)
    process, log = start(env, root)
    try:
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens at launch; windows: %s\n%s" % (window_titles(), output_of(log)))
        type_into_focus("closed unsaved")
        status, output = corvel_script(PROGRAM, env, "close", "documents[1]", json.dumps({"Saving": "no"}))
        check(status == 0 and wait_for(lambda: not windows("^(◆ )?Untitled") or None) is not None,
              "the outline closes: %s; windows: %s" % (output, window_titles()))
        check(process.poll() is None and documents(env) == [], "Corvel runs on without documents: %s" % documents(env))
        second = subprocess.run([PROGRAM], env=env, cwd=root, capture_output=True, text=True, timeout=120)
        check(second.returncode == 0, "the second corvel hands over: %s" % second.stderr)
        check(wait_for(lambda: windows("^(◆ )?Untitled")) is not None,
              "the second corvel brings up a new outline; windows: %s" % window_titles())
        subprocess.run(["xdotool", "type", "--delay", "20", "typed at once"], check=False)
        time.sleep(1.5)
        names = documents(env)
        check(len(names) == 1 and first_topics(env, names[0]) == ["typed at once"],
              "the keys typed at once fill the new outline's first row: %s %s"
              % (names, [first_topics(env, name) for name in names]))
        check(process.poll() is None, "Corvel is still running:\n" + output_of(log))
    finally:
        stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)



def a_second_corvel_on_another_desktop(times):
    """`corvel` run again from another desktop than its outline's, and typed on once the outline shows.

    A window manager moves no window across desktops for an application's own
    activation: the outline stayed on the first desktop and the keys typed on
    the second reached no window. Times over, from the outline's row in edit.
    """
    root, env = untitled_at_launch("corvel-second-desktop-", reopen=False)
    process, log = start(env, root)
    desktop = lambda: subprocess.run(["xdotool", "get_desktop"], capture_output=True, text=True).stdout.strip()
    try:
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens at launch; windows: %s\n%s" % (window_titles(), output_of(log)))
        time.sleep(1.0)
        type_text("row")
        typed = "row"
        for turn in range(1, times + 1):
            # As a pager does it: the person goes to the next desktop, where no window is.
            other = str(turn % 2)
            subprocess.run(["xdotool", "set_desktop", other], check=False)
            check(wait_for(lambda: desktop() == other and not windows("Untitled") or None, 10) is not None,
                  "round %d: desktop %s shows, without the outline; windows: %s" % (turn, other, window_titles()))
            second = subprocess.run([PROGRAM], env=env, cwd=root, capture_output=True, text=True, timeout=120)
            check(second.returncode == 0, "round %d: the second corvel hands over: %s" % (turn, second.stderr))
            shown = wait_for(lambda: windows("^(◆ )?Untitled"), 10)
            check(shown is not None and desktop() == other,
                  "round %d: the outline comes to desktop %s; desktop %s, windows: %s"
                  % (turn, other, desktop(), window_titles()))
            subprocess.run(["xdotool", "type", "--delay", "20", " and %d" % turn], check=False)
            typed += " and %d" % turn
        time.sleep(1.0)
        check(first_topics(env, "Untitled") == [typed],
              "the keys typed on each desktop reach the outline's row, in order: %s" % (first_topics(env, "Untitled"),))
        check(process.poll() is None, "Corvel is still running:\n" + output_of(log))
    finally:
        subprocess.run(["xdotool", "set_desktop", "0"], check=False)
        stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)



def undo_among_the_first_keys(times):
    """Ctrl+N, a few letters and Ctrl+Z typed at once: the undo is the new outline's.

    It takes back the letters typed into the new outline's first row, as it
    does when typed slowly, and never a change of the outline behind. The
    same keys, times over: the window manager moves the focus at a moment
    that changes from one round to the next.
    """
    root, env = untitled_at_launch("corvel-undo-keys-", reopen=False)
    process, log = start(env, root)
    try:
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens at launch; windows: %s\n%s" % (window_titles(), output_of(log)))
        type_into_focus("first outline")
        cases = ((["a", "b", "c", "ctrl+z", "d"], "d"), (["x", "ctrl+z", "y"], "y"))
        behind, rows = "Untitled", ["first outline", ""]
        for turn in range(1, times + 1):
            keys, typed = cases[turn % len(cases)]
            subprocess.run(["xdotool", "key", "--delay", "20", "ctrl+n"] + keys, check=False)
            name = "Untitled %d" % (turn + 1)
            check(wait_for(lambda: windows("^(◆ )?%s" % name)) is not None,
                  "round %d: Ctrl+N opens a new outline; windows: %s" % (turn, window_titles()))
            time.sleep(1.5)
            check(first_topics(env, name) == [typed], "round %d: %s typed at once after Ctrl+N leave %r in the new "
                  "outline's first row: %s" % (turn, keys, typed, first_topics(env, name)))
            check(first_topics(env, behind) == rows,
                  "round %d: the outline behind keeps its rows: %s, was %s" % (turn, first_topics(env, behind), rows))
            behind, rows = name, first_topics(env, name)
        check(process.poll() is None, "Corvel is still running:\n" + output_of(log))
    finally:
        stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)



# (layout, keys typed straight after Ctrl+N, the new outline's rows as [topic, children's topics]).
LAYOUT_CASES = (
    # A dead key's letter comes with the key that completes it and goes where the keys go.
    ("de", ["dead_circumflex", "e", "dead_acute", "a", "ISO_Level3_Shift+q", "x"], [["êá@x", []]]),
    ("fr", ["dead_circumflex", "o", "dead_diaeresis", "e", "eacute", "shift+a"], [["ôëéA", []]]),
    ("de", ["shift+a", "udiaeresis", "ssharp", "BackSpace", "Return", "Tab", "dead_grave", "a"], [["Aü", ["à"]]]),
    ("us", ["a", "b", "BackSpace", "c", "Return", "Tab", "d", "Return", "shift+Tab", "e"], [["ac", ["d"]], ["e", []]]),
    # A key that makes no letter after a dead key drops its accent; Shift keeps it.
    ("de", ["x", "dead_circumflex", "Left", "e", "End", "dead_acute", "Right", "a", "dead_grave", "shift+e"],
     [["exaÈ", []]]),
)


def new_outline_typed_at_once_in_other_layouts():
    """Ctrl+N and the first keys at once, in German, French and US layouts."""
    root, env = untitled_at_launch("corvel-layout-keys-", reopen=False)
    process, log = start(env, root)
    try:
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens at launch; windows: %s\n%s" % (window_titles(), output_of(log)))
        type_into_focus("first outline")
        for number, (layout, keys, rows) in enumerate(LAYOUT_CASES, start=2):
            check(subprocess.run(["setxkbmap", layout]).returncode == 0, "%s: the layout is set" % layout)
            subprocess.run(["xdotool", "key", "--delay", "20", "ctrl+n"] + keys, check=False)
            name = "Untitled %d" % number
            check(wait_for(lambda: windows("^(◆ )?%s" % name)) is not None,
                  "%s %s: Ctrl+N opens a new outline; windows: %s" % (layout, keys, window_titles()))
            time.sleep(1.5)
            names = documents(env)
            index = names.index(name) + 1 if name in names else 0
            status, children = corvel_script(PROGRAM, env, "get", "documents[%d]/rows/children/topic" % index)
            topics = first_topics(env, name)
            got = [list(row) for row in zip(topics, json.loads(children))] if status == 0 else topics
            check(got == rows, "%s %s: every key typed after Ctrl+N reaches the new outline, in order: %s"
                  % (layout, keys, got))
            check(first_topics(env, "Untitled") == ["first outline", ""],
                  "%s %s: the outline behind keeps its rows: %s" % (layout, keys, first_topics(env, "Untitled")))
        check(process.poll() is None, "Corvel is still running:\n" + output_of(log))
    finally:
        subprocess.run(["setxkbmap", "us"])
        stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)


def keys_read_together_while_busy():
    """Keys typed while Corvel is busy, read in one go, land in turn, composed letters too.

    Qt's compose input method handed its letter over as it read the key, ahead
    of the keys read just before it: "xeÀ" came out "Àxe". Stopping the process
    while typing makes every key wait to be read together, as during a long command.
    """
    root, env = untitled_at_launch("corvel-busy-keys-", reopen=False)
    process, log = start(env, root)
    try:
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens at launch; windows: %s\n%s" % (window_titles(), output_of(log)))
        type_into_focus("first outline")
        check(subprocess.run(["setxkbmap", "-layout", "de", "-option", "", "-option", "compose:ralt"]).returncode == 0,
              "the German layout with a Compose key is set")
        keys = ["x", "e", "dead_grave", "shift+a", "Return", "Multi_key", "apostrophe", "e", "z"]
        process.send_signal(signal.SIGSTOP)
        try:
            subprocess.run(["xdotool", "key", "--delay", "20"] + keys, check=False)
            # A round trip: the server has sent every key on by the time it answers.
            subprocess.run(["xdotool", "getactivewindow"], capture_output=True, check=False)
        finally:
            process.send_signal(signal.SIGCONT)
        # Done once the last key, z, has landed.
        topics = wait_for(lambda: (lambda t: t if isinstance(t, list) and any("z" in row for row in t) else None)(
            first_topics(env, "Untitled")), 20) or first_topics(env, "Untitled")
        check(topics == ["first outline", "xeÀ", "éz"],
              "keys typed while Corvel is busy land in turn, composed letters too: %s, typed %s" % (topics, keys))
        check(process.poll() is None, "Corvel is still running:\n" + output_of(log))
    finally:
        subprocess.run(["setxkbmap", "-layout", "us", "-option", ""])
        stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)


# (the key that opens the panel, its title, the key that closes it).
PANEL_CASES = (
    ("ctrl+comma", "^Preferences$", "Escape"),
    ("ctrl+comma", "^Preferences$", "ctrl+w"),
    ("ctrl+f", "^Find$", "Escape"),
)


def typing_on_after_a_panel_closes(rounds):
    """Preferences or the Find panel closed by keyboard, and the row being edited typed on at once.

    X moves the focus only once the window manager gets round to the window
    behind, so a letter typed in the moment the panel goes was lost now and
    then: rounds of each, typed on at once and at paces around a person's.
    """
    root, env = untitled_at_launch("corvel-panel-keys-", reopen=False)
    process, log = start(env, root)
    try:
        check(wait_for(lambda: windows("^Untitled$")) is not None,
              "the untitled outline opens at launch; windows: %s\n%s" % (window_titles(), output_of(log)))
        time.sleep(1.0)
        type_text("row")
        for opener, title, closer in PANEL_CASES:
            typed = "row"
            before = first_topics(env, "Untitled")
            for turn in range(rounds):
                press(opener)
                panel = wait_for(lambda: windows(title), 10)
                check(panel is not None, "%s opens %s; windows: %s" % (opener, title, window_titles()))
                # A person glances at the panel, the pointer on it, closes it and goes on typing.
                if panel:
                    shape = dict(line.split("=") for line in subprocess.run(
                        ["xdotool", "getwindowgeometry", "--shell", panel[0]], capture_output=True,
                        text=True).stdout.split())
                    subprocess.run(["xdotool", "mousemove", str(int(shape["X"]) + int(shape["WIDTH"]) - 8),
                                    str(int(shape["Y"]) + int(shape["HEIGHT"]) - 8)], check=False)
                time.sleep(0.3)
                delay = str(turn * 100 // rounds)
                subprocess.run(["xdotool", "key", closer, "type", "--delay", delay, " add%s" % delay], check=False)
                typed += " add%s" % delay
                check(wait_for(lambda: not windows(title), 10), "%s closes %s" % (closer, title))
            time.sleep(0.5)
            topics = first_topics(env, "Untitled")
            check(isinstance(topics, list) and isinstance(before, list) and topics == [before[0] + typed[3:]],
                  "%s closed by %s and typed on at once, %d rounds: every key lands in the row being edited, "
                  "in order: %s" % (title, closer, rounds, topics))
            # The next case starts from the row as it is.
        check(process.poll() is None, "Corvel is still running:\n" + output_of(log))
    finally:
        stop(process, 30)
        shutil.rmtree(root, ignore_errors=True)


PARTS = {
    "launch_then_new": launch_then_new,
    "new_from_template": new_from_template,
    "named_file_at_launch": lambda: (named_file_at_launch(last_session=False), named_file_at_launch(last_session=True)),
    "answered_backup_at_launch": lambda: (answered_backup_at_launch(saved=False),
                                          answered_backup_at_launch(saved=True, times=12),
                                          answered_backup_at_launch(saved=False, held=True)),
    "typing_over_a_backup_question": lambda: (typing_over_a_backup_question(saved=False, times=2),
                                              typing_over_a_backup_question(saved=True, times=2)),
    "new_outline_straight_after_the_backup_question": lambda: new_outline_straight_after_the_backup_question(times=16),
    "a_report_at_launch_answered_and_typed_on": lambda: [a_report_at_launch_answered_and_typed_on(case, times=3)
                                                         for case in ("gone", "unreadable", "backup")],
    # The letter a dead key makes comes as the key that completes it, in turn.
    "a_report_at_launch_answered_and_typed_on_with_dead_keys": lambda: a_report_at_launch_answered_and_typed_on(
        "gone", times=4, layout="de", keys=("x", "y", "dead_acute", "a", "z"), typed="xyáz"),
    # A key that makes no letter drops the accent kept for the next, as the input method does.
    "a_report_at_launch_answered_and_typed_on_with_dead_keys_dropped": lambda: a_report_at_launch_answered_and_typed_on(
        "gone", times=4, layout="de",
        keys=("dead_circumflex", "Left", "x", "dead_acute", "Right", "e", "dead_grave", "shift+a"), typed="xeÀ"),
    # So do Compose sequences (right Alt is Compose here); the report's buttons take no text, so it never saw them.
    "a_report_at_launch_answered_and_typed_on_with_compose": lambda: a_report_at_launch_answered_and_typed_on(
        "gone", times=3, options="compose:ralt",
        keys=("x", "Multi_key", "apostrophe", "e", "Multi_key", "quotedbl", "a", "Multi_key", "o", "Left", "c", "z"),
        typed="xéczä"),
    "close_question_answered_by_its_letter": lambda: (close_question_answered_by_its_letter("d", closes=True),
                                                      close_question_answered_by_its_letter("c", closes=False)),
    "clippings_from_the_file_menu": clippings_from_the_file_menu,
    "typing_from_the_start_of_a_first_launch": lambda: typing_from_the_start_of_a_first_launch(times=8),
    "new_outline_typed_at_once_in_other_layouts": new_outline_typed_at_once_in_other_layouts,
    "a_second_corvel_with_every_window_closed": a_second_corvel_with_every_window_closed,
    "a_second_corvel_on_another_desktop": lambda: a_second_corvel_on_another_desktop(times=4),
    "undo_among_the_first_keys": lambda: undo_among_the_first_keys(times=12),
    "typing_on_after_a_panel_closes": lambda: typing_on_after_a_panel_closes(rounds=16),
    "keys_read_together_while_busy": keys_read_together_while_busy,
}


def main():
    if missing_tool("xdotool", "openbox", "setxkbmap"):
        return 1
    manager = start_window_manager()
    try:
        # Parts named after PROGRAM run alone, in that order.
        for name in sys.argv[2:] or list(PARTS):
            PARTS[name]()
    finally:
        manager.terminate()
        manager.wait()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
