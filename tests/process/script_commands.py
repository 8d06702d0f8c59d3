#!/usr/bin/env python3
"""Scripts as the README shows them, run against a running Corvel.

Usage: script_commands.py PROGRAM CLIENT README FIXTURE.cv3 PREVIOUS.cv2
Runs PROGRAM (the corvel executable) on the display and session bus this
script runs in (xvfb-run and dbus-run-session), with settings and files of
its own, and drives it with CLIENT (corvel-script):
  - every example of the README's Scripting section runs as written (with
    the example's home folder standing for this test's) and does what it
    says;
  - a command given a key it does not take, and a new row given a property
    rows do not have, fail with an error naming the key, and make nothing;
  - opening a previous version's file by script changes no file on disk;
  - errors speak of dates and text, never of the program's own classes;
  - a column's type, summary type, alignment or sort order, or a document's
    note display, set to a value it does not take (a word in place of its
    four-letter code) fails with an error naming the value and the codes it
    takes, and changes nothing.
"""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

from corvel_ui import check, finish, output_of, private_user, stop, wait_for, write_settings

PROGRAM = os.path.abspath(sys.argv[1])
CLIENT = os.path.abspath(sys.argv[2])
README = os.path.abspath(sys.argv[3])
FIXTURE = os.path.abspath(sys.argv[4])
PREVIOUS = os.path.abspath(sys.argv[5])
INTERNAL = re.compile(r"\b(NS|CV|VF|VS|VA)[A-Z][A-Za-z]+|DocumentType")


def readme_examples():
    """The command lines of the README's Scripting section."""
    with open(README) as f:
        text = f.read()
    section = text.split("## Scripting", 1)[1].split("\n## ", 1)[0]
    return [line.strip() for line in section.splitlines() if line.startswith("    corvel-script ")]


class Corvel:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="corvel-script-")
        self.env = private_user(self.root)
        write_settings(self.env["XDG_CONFIG_HOME"], {"CVHighestBundleVersionRun": "999",
                                                     "CVReOpenOutlinesOnLaunch": "false"})
        self.log = open(os.path.join(self.root, "corvel.log"), "w+")
        self.process = subprocess.Popen([PROGRAM], env=self.env, stdout=self.log, stderr=subprocess.STDOUT,
                                        cwd=self.root)

    def run(self, *arguments):
        result = subprocess.run([CLIENT] + list(arguments), env=self.env, capture_output=True, text=True, timeout=60)
        return result.returncode, (result.stdout + result.stderr).strip()

    def output(self):
        return output_of(self.log)

    def close(self):
        stop(self.process, 30)
        shutil.rmtree(self.root, ignore_errors=True)


def run_readme(corvel):
    home = corvel.root
    plans = os.path.join(home, "Plans.cv3")
    shutil.copy(FIXTURE, plans)
    examples = readme_examples()
    check(len(examples) >= 5, "the README shows its scripting examples: %s" % examples)
    for line in examples:
        words = shlex.split(line.replace("/home/me", home))
        status, output = corvel.run(*words[1:])
        check(status == 0, "the README's example runs: %s\n-> %d: %s" % (line, status, output))
        check(not INTERNAL.search(output), "its answer names no internal class: %s" % output)
    pdf = os.path.join(home, "Plans.pdf")
    check(os.path.isfile(pdf) and open(pdf, "rb").read(5) == b"%PDF-", "the README's print example wrote a PDF")
    with open(plans, "rb") as f:
        saved = f.read()
    check(b"Oat milk" in saved, "the README's set and save examples changed the saved file")


def refused_keys(corvel):
    status, made = corvel.run("make", "", '{"new": "document", "withProperties": {"visible": false}}')
    if not check(status == 0, "a document to work in: %s" % made):
        return
    document = json.loads(made)["specifier"]

    def rows():
        status, output = corvel.run("count", document + "/children")
        return output if status == 0 else "error: " + output

    before = rows()
    cases = [
        ("the open command's key given to make",
         {"new": "row", "at": {"location": "end", "of": document + "/children"}, "Properties": {"topic": "x"}},
         "'Properties'"),
        ("a misspelt property",
         {"new": "row", "at": {"location": "end", "of": document + "/children"}, "withProperties": {"topc": "x"}},
         "'topc'"),
    ]
    for what, arguments, named in cases:
        status, output = corvel.run("make", "", json.dumps(arguments))
        check(status != 0, "%s is refused, not ignored: %s" % (what, output))
        check(named in output, "%s: the error names the key: %s" % (what, output))
        check(rows() == before, "%s: no row was made (%s, was %s)" % (what, rows(), before))
    status, output = corvel.run("save", document, '{"File": "/tmp/nowhere.cv3"}')
    check(status != 0 and "'File'" in output and "'In'" in output,
          "save with a key it does not take names it and what it takes: %s" % output)


def coercion_words(corvel):
    status, made = corvel.run("make", "", '{"new": "document", "withProperties": {"visible": false}}')
    if not check(status == 0, "a document to work in: %s" % made):
        return
    document = json.loads(made)["specifier"]
    status, column = corvel.run("make", "", json.dumps({"new": "column", "at": {"location": "end", "of": document + "/columns"},
                                                         "withProperties": {"columnType": "Oct2"}}))
    check(status == 0, "a date column: %s" % column)
    status, row = corvel.run("make", "", json.dumps({"new": "row", "at": {"location": "end", "of": document + "/children"},
                                                      "withProperties": {"topic": "due"}}))
    check(status == 0, "a row: %s" % row)
    column_id = corvel.run("get", json.loads(column)["specifier"] + "/scriptIdentifier")[1].strip('"')
    cell = '%s/children[1]/cells[id "%s"]' % (document, column_id)
    cases = [
        ('{"value": "not a date"}', "/value", "'not a date'", "a date"),
        ('{"value": {"a": 1}}', "/text", "", "text"),
    ]
    for arguments, key, quoted, kind in cases:
        status, output = corvel.run("set", cell + key, arguments)
        check(status != 0, "setting %s%s to %s fails: %s" % (cell, key, arguments, output))
        check(not INTERNAL.search(output) and "class" not in output,
              "the error names no class of the program: %s" % output)
        check(quoted in output and kind in output, "the error says what was wanted (%s): %s" % (kind, output))


def refused_column_codes(corvel):
    status, made = corvel.run("make", "", '{"new": "document", "withProperties": {"visible": false}}')
    if not check(status == 0, "a document to work in: %s" % made):
        return
    document = json.loads(made)["specifier"]
    status, made = corvel.run("make", "", json.dumps({"new": "column", "at": {"location": "end", "of": document + "/columns"},
                                                       "withProperties": {"columnType": "Oct5", "summaryType": "Osm3"}}))
    if not check(status == 0, "a number column: %s" % made):
        return
    column = json.loads(made)["specifier"]
    keys = ("columnType", "summaryType", "alignment", "sortOrder")

    def state():
        return {key: corvel.run("get", "%s/%s" % (column, key))[1] for key in keys}

    before = state()
    check(before["columnType"] == '"Oct5"', "the column is a number column: %s" % before)
    cases = [
        ("columnType", "text", "Oct0 (rich text)"),
        ("columnType", 42, "Oct5 (number)"),
        ("summaryType", "total", "Osm3 (total)"),
        ("alignment", "left", "OTa0 (left)"),
        ("sortOrder", "up", "CVs1 (ascending)"),
    ]
    for key, value, accepted in cases:
        status, output = corvel.run("set", "%s/%s" % (column, key), json.dumps({"value": value}))
        check(status != 0, "setting %s to %r fails, not told it succeeded: %d %s" % (key, value, status, output))
        check("'%s'" % value in output and accepted in output,
              "the error for %s names %r and the codes taken (%s): %s" % (key, value, accepted, output))
        check(not INTERNAL.search(output), "the error names no internal class: %s" % output)
        check(state() == before, "setting %s to %r changed nothing: %s, was %s" % (key, value, state(), before))
    shown = corvel.run("get", document + "/notesDisplayedInline")[1]
    status, output = corvel.run("set", document + "/notesDisplayedInline", '{"value": "inline"}')
    check(status != 0 and "'inline'" in output and "Ond1 (inline)" in output,
          "a document's note display given a word fails naming it and the codes taken: %d %s" % (status, output))
    check(corvel.run("get", document + "/notesDisplayedInline")[1] == shown, "the note display stays %s" % shown)
    status, output = corvel.run("set", column + "/columnType", '{"value": "Oct2"}')
    check(status == 0 and corvel.run("get", column + "/columnType")[1] == '"Oct2"',
          "a code it takes still sets the type: %d %s" % (status, output))


def previous_version_by_script(corvel):
    folder = os.path.join(corvel.root, "old")
    os.makedirs(folder)
    legacy = os.path.join(folder, "Plans.cv2")
    shutil.copy(PREVIOUS, legacy)
    with open(legacy, "rb") as f:
        before = f.read()
    status, output = corvel.run("open", "", json.dumps({"direct": [legacy], "Properties": {"visible": False}}))
    check(status == 0, "a script opens a previous version's file: %s" % output)
    after = open(legacy, "rb").read() if os.path.isfile(legacy) else None
    check(after == before, "the previous version's file is as it was (%s)" % ("changed" if after else "gone"))
    check(sorted(os.listdir(folder)) == ["Plans.cv2"], "nothing was written beside it: %s" % os.listdir(folder))
    if status == 0:
        opened = json.loads(output)[0]["specifier"]
        status, editable = corvel.run("get", opened + "/scriptIsEditable")
        check(editable == "false", "it opened read-only: %s" % editable)


def main():
    corvel = Corvel()
    try:
        if not wait_for(lambda: corvel.run("count", "documents")[0] == 0, 60):
            print("FAIL: Corvel did not come up:\n" + corvel.output())
            return 1
        run_readme(corvel)
        refused_keys(corvel)
        coercion_words(corvel)
        refused_column_codes(corvel)
        previous_version_by_script(corvel)
        check(corvel.process.poll() is None, "Corvel is still running:\n" + corvel.output())
    finally:
        corvel.close()
    return finish()


if __name__ == "__main__":
    sys.exit(main())
