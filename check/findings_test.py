#!/usr/bin/env python3
"""ri2vod --check end to end: the JSON form validates against
check/findings.schema.json and gives the same findings as the human form;
the standard input with --name gives those of the file; --fix and
--fix --dry-run mend what they say and nothing else.

Usage: findings_test.py RI2VOD SOURCE_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import jsonschema

ri2vod, source = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
failures = []


def expect(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what)


def run(args, cwd, stdin=None):
    return subprocess.run([ri2vod] + args, cwd=cwd, input=stdin, capture_output=True,
                          env=dict(os.environ, KVDIR=cwd))


def edited(text, edits):
    for old, new in edits:
        assert old in text, old
        text = text.replace(old, new, 1)
    return text


sample = open(os.path.join(source, "sample", "MYLOG.zr1"), "rb").read()
schema = json.load(open(os.path.join(source, "check", "findings.schema.json")))

# Logs with faults of several kinds, some with fixes and a control byte.
LOGS = {
    "FAULTS": [(b"3 3 3 7 4", b"3 3 3 8 4"), (b"t=  5400", b"t=  54OO"),
               (b"D=(1994,4,9), R=(2", b"D=(1994-4-9), R=(2"), (b"l=  32.40", b"l=  32,40"),
               (b"R=(1,3,3,1)", b"R=(9,3,3,1)"), (b"n=\"Nordmarka\"", b"n=\"Nord\tmarka\", Q=1")],
    "CLEAN": [],
    "LONGLINE": [(b"t=  3600", b"t=  36x0" + b" " * 300)],
}

# A human finding: its first line, then the line and the carets.
HEAD = re.compile(r"^(.*?):(\d+):(\d+): (Z\d{3}): (.*)$")

with tempfile.TemporaryDirectory() as work:
    shutil.copy(os.path.join(os.path.dirname(ri2vod), "kv.err"), work)
    for name, edits in LOGS.items():
        log = edited(sample, edits)
        with open(os.path.join(work, name + ".zr1"), "wb") as f:
            f.write(log)
        js = run(["--check", "--format", "json", name], work)
        expect(js.returncode == (0 if name == "CLEAN" else 1), name + ": json status")
        expect(js.stderr == b"", name + ": json prints nothing on stderr")
        doc = json.loads(js.stdout)
        try:
            jsonschema.validate(doc, schema)
        except jsonschema.ValidationError as e:
            expect(False, name + ": json does not validate: " + e.message)
        human = run(["--check", name], work)
        expect(human.stdout == b"", name + ": the human form prints nothing on stdout")
        lines = human.stderr.decode("utf-8").split("\n")[:-1]
        found = []
        for i in range(0, len(lines), 3):
            m = HEAD.match(lines[i])
            expect(m is not None, name + ": a finding's first line: " + lines[i])
            if m is None:
                break
            found.append((m.group(1), int(m.group(2)), int(m.group(3)), m.group(4), m.group(5)))
            excerpt, carets = lines[i + 1], lines[i + 2]
            bar = excerpt.index(" | ") + 3
            expect(excerpt[:bar - 3].strip() == m.group(2), name + ": the excerpt's line number")
            span = carets[bar:].lstrip(" ")
            expect(re.fullmatch(r"\^~*", span) is not None, name + ": carets " + carets)
        from_json = [(d["file"], d["line"], d["column"], d["code"],
                      d["message"] + ("; expected " + d["expected"] if d["expected"] else ""))
                     for d in doc["findings"]]
        expect(found == from_json, name + ": the human form and JSON give the same findings")
        brief = run(["--check", "--brief", name], work)
        expect(brief.stderr.decode("utf-8").split("\n")[:-1] ==
               ["%s:%d: %s" % (f[0], f[1], f[4]) for f in found],
               name + ": --brief gives the same findings in one line each")
        # The standard input, named as the editor names its buffer.
        piped = run(["--check", "--format", "json", "--name", "buffer.zr1", "-"], work, log)
        expect(piped.returncode == js.returncode, name + ": stdin status")
        expect(json.loads(piped.stdout) == json.loads(js.stdout.replace(
            ("\"" + name + ".zr1\"").encode(), b"\"buffer.zr1\"")),
               name + ": stdin gives the file's findings under the name given")

    # Plain ASCII columns of the faults planted in FAULTS.
    doc = json.loads(run(["--check", "--format", "json", "FAULTS"], work).stdout)
    faulty = edited(sample, LOGS["FAULTS"]).split(b"\n")
    for code, text in [("Z102", b"8"), ("Z201", b"t=  54OO"), ("Z207", b"D=(1994-4-9)"),
                       ("Z218", b"l=  32,40"), ("Z402", b"9,3,3,1"), ("Z303", b"Q=")]:
        d = next((d for d in doc["findings"] if d["code"] == code), None)
        expect(d is not None, "FAULTS: a finding " + code)
        if d is None:
            continue
        line = faulty[d["line"] - 1]
        expect(line[d["column"] - 1:].startswith(text), "FAULTS: " + code + " at its bytes")

    # --fix --dry-run: a diff, nothing written; --fix: the log mended, its
    # previous bytes in FAULTS.bak, the mended faults gone.
    before = open(os.path.join(work, "FAULTS.zr1"), "rb").read()
    dry = run(["--fix", "--dry-run", "FAULTS"], work)
    expect(dry.stdout.startswith(b"--- FAULTS.zr1\n+++ FAULTS.zr1\n"), "dry run: a unified diff")
    expect(b"-3 3 3 8 4\r\n+3 3 3 7 4\r\n" in dry.stdout, "dry run: the header count's change")
    expect(open(os.path.join(work, "FAULTS.zr1"), "rb").read() == before, "dry run writes nothing")
    expect(not os.path.exists(os.path.join(work, "FAULTS.bak")), "dry run makes no backup")
    fixed = run(["--fix", "FAULTS"], work)
    expect(fixed.returncode == 1, "fix: findings without a fix are left")
    expect(open(os.path.join(work, "FAULTS.bak"), "rb").read() == before, "fix: the backup")
    after = open(os.path.join(work, "FAULTS.zr1"), "rb").read()
    want = edited(sample, [e for e in LOGS["FAULTS"] if e[0] in (b"t=  5400", b"R=(1,3,3,1)",
                                                                 b"n=\"Nordmarka\"")])
    expect(after == want, "fix: only the mechanical faults change, every other byte stays")
    left = json.loads(run(["--check", "--format", "json", "FAULTS"], work).stdout)["findings"]
    expect(sorted({d["code"] for d in left}) == ["Z201", "Z303", "Z402"],
           "fix: the mended faults are gone: " + str(sorted({d["code"] for d in left})))

if failures:
    print("%d check(s) failed" % len(failures))
    sys.exit(1)
print("findings: all checks passed")
