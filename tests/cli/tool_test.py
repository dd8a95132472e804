#!/usr/bin/env python3
"""System tests of the listings tool that need more than a golden file: its
standard streams, standard input, JSON diagnostics, memory limits, the
installed tree and why a file cannot be opened.

Usage: tool_test.py GROUP TOOL [BUILD_DIR]    (run in tests/cli)
GROUP: jsonl, output-failures, stdin, memory-limit, open-failures, installed-tree
"""
import json
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

FAILURES = []


def expect(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)


def run(args, stdin=None, **kwargs):
    return subprocess.run(args, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          **kwargs)


# Every code check prints, with its severity; docs/tool.md has the same table.
CODES = {
    "fields-missing": "error", "time-too-short": "error", "date-format": "error",
    "invalid-month": "error", "invalid-year": "error", "invalid-day": "error",
    "zero-duration": "error", "unreadable": "error", "file-changed": "error",
    "field-count": "warning", "blank-crlf-line": "warning", "mixed-line-ends": "warning",
    "nul-byte": "warning", "byte-order-mark": "warning", "date-not-in-calendar": "warning",
    "time-not-hhmm": "warning", "negative-duration": "warning",
    "trailing-characters": "warning", "number-wraps": "warning",
    "number-cut-16-bits": "warning", "date-extra-pieces": "warning", "utf8-text": "warning",
    "undefined-cp1252-byte": "warning", "no-records": "warning", "size-zero": "warning",
    "stripped-tabs": "note", "blank-crlf-lines": "note", "max-errors": "note",
    "utf16-text": "error", "comma-separated": "error", "duration-clock": "warning",
    "quoted-cell": "warning", "end-of-file-byte": "warning", "date-order": "warning",
    "header-row": "note", "month-day-year": "note",
}


def jsonl(tool):
    """check --format jsonl: every line an object; codes, lines, counts."""
    cases = {
        # Its "1/13/2001" can only be month/day/year: the date that reads
        # both ways is warned about.
        "input/record_errors.tsv": {"fields-missing", "time-too-short", "date-format",
                                    "invalid-month", "invalid-year", "invalid-day",
                                    "zero-duration", "date-order", "month-day-year"},
        "input/new_warnings.tsv": {"trailing-characters", "time-not-hhmm", "number-cut-16-bits",
                                   "number-wraps", "date-extra-pieces", "utf8-text",
                                   "undefined-cp1252-byte", "negative-duration"},
        "input/control_bytes.tsv": None,
        "input/blank_crlf_cascade.tsv": {"blank-crlf-line", "fields-missing", "time-too-short"},
        "input/five_field_lines.tsv": {"field-count", "stripped-tabs", "time-too-short",
                                       "date-format", "fields-missing"},
        "input/blank_crlf_lines.tsv": {"blank-crlf-line", "blank-crlf-lines", "fields-missing",
                                       "time-too-short"},
        "input/mixed_line_ends.tsv": {"mixed-line-ends"},
        "input/nul_byte.tsv": {"nul-byte"},
        "input/byte_order_mark.tsv": {"byte-order-mark", "invalid-day"},
        "input/calendar_dates.tsv": {"date-not-in-calendar"},
        "input/no_records.tsv": {"no-records"},
        "input/no_such_file.tsv": {"unreadable"},
        "../../examples/sample.tsv": {"invalid-month", "time-too-short", "zero-duration"},
    }
    for path, codes in cases.items():
        done = run([tool, "check", "--format", "jsonl", path])
        expect(done.returncode in (0, 1, 2), "%s: exit %d" % (path, done.returncode))
        lines = done.stdout.decode("utf-8").splitlines()
        try:
            objects = [json.loads(line) for line in lines]
        except ValueError as error:
            expect(False, "%s: not JSON: %s" % (path, error))
            continue
        physical = 0
        if os.path.exists(path):
            with open(path, "rb") as f:
                data = f.read()
            physical = max(1, data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").count(b"\n") +
                           (0 if data.endswith((b"\n", b"\r")) or not data else 1))
        diagnostics = [o for o in objects if o.get("type") == "diagnostic"]
        summaries = [o for o in objects if o.get("type") == "summary"]
        for o in diagnostics:
            expect(set(o) >= {"file", "line", "severity", "code", "message"},
                   "%s: keys %s" % (path, sorted(o)))
            expect(o["code"] in CODES, "%s: unknown code %s" % (path, o["code"]))
            expect(CODES.get(o["code"]) == o["severity"],
                   "%s: %s has severity %s" % (path, o["code"], o["severity"]))
            expect(0 <= o["line"] <= physical, "%s: line %d of %d" % (path, o["line"], physical))
            if o["severity"] == "error" and o["code"] not in ("unreadable", "file-changed"):
                expect(o.get("library", "") in o["message"],
                       "%s: library text not in the message" % path)
        found = {o["code"] for o in diagnostics}
        if codes is not None:
            expect(found == codes, "%s: codes %s, expected %s" % (path, sorted(found), sorted(codes)))
        if os.path.exists(path):
            expect(len(summaries) == 1, "%s: %d summaries" % (path, len(summaries)))
            if summaries:
                s = summaries[0]
                errors = sum(1 for o in diagnostics if o["severity"] == "error")
                warnings = sum(1 for o in diagnostics if o["severity"] == "warning")
                expect((s["errors"], s["warnings"]) == (errors, warnings),
                       "%s: summary %s, counted %d errors %d warnings" % (path, s, errors, warnings))
                # show reads the same records and errors.
                shown = run([tool, "show", "--format", "jsonl", path])
                expect(len(shown.stdout.splitlines()) == s["records"],
                       "%s: show gives %d records, check %d" %
                       (path, len(shown.stdout.splitlines()), s["records"]))
                expect(len(shown.stderr.splitlines()) == s["errors"],
                       "%s: show gives %d errors, check %d" %
                       (path, len(shown.stderr.splitlines()), s["errors"]))
    # Several files end with a total.
    done = run([tool, "check", "--format", "jsonl", "input/clean.tsv", "input/record_errors.tsv"])
    last = json.loads(done.stdout.splitlines()[-1])
    expect(last == {"type": "total", "files": 2, "unreadable": 0, "records": 5, "errors": 7,
                    "warnings": 1}, "total object %s" % last)


# Each command and form of output, against each broken standard output.
COMMANDS = [
    ["check", "input/record_errors.tsv"],
    ["check", "--format", "jsonl", "input/record_errors.tsv"],
    ["show", "../../examples/sample.tsv"],
    ["show", "--format", "jsonl", "../../examples/sample.tsv"],
    ["--help"],
    ["help", "check"],
    ["show", "--help"],
    ["--version"],
]


def output_failures(tool):
    """A write that fails exits 2 with a reason, never 0; SIGPIPE stays silent."""
    for command in COMMANDS:
        name = " ".join(command)
        with open("/dev/full", "wb") as full:
            done = subprocess.run([tool] + command, stdout=full, stderr=subprocess.PIPE)
        expect(done.returncode == 2, "%s > /dev/full: exit %d" % (name, done.returncode))
        expect(b"listings: write error: No space left on device" in done.stderr,
               "%s > /dev/full: stderr %r" % (name, done.stderr[-200:]))
        # Standard output closed.
        done = subprocess.run([tool] + command, stderr=subprocess.PIPE,
                              preexec_fn=lambda: os.close(1))
        expect(done.returncode == 2, "%s >&-: exit %d" % (name, done.returncode))
        expect(b"listings: write error: Bad file descriptor" in done.stderr,
               "%s >&-: stderr %r" % (name, done.stderr[-200:]))
        # A pipe whose reader is gone, SIGPIPE ignored: EPIPE, reported.
        read_end, write_end = os.pipe()
        os.close(read_end)
        done = subprocess.run([tool] + command, stdout=write_end, stderr=subprocess.PIPE,
                              restore_signals=False)
        expect(done.returncode == 2, "%s | closed, SIGPIPE ignored: exit %d" % (name, done.returncode))
        expect(b"listings: write error: Broken pipe" in done.stderr,
               "%s | closed, SIGPIPE ignored: stderr %r" % (name, done.stderr[-200:]))
        # The same with SIGPIPE at its default: the tool dies of it, silently.
        done = subprocess.run([tool] + command, stdout=write_end, stderr=subprocess.PIPE)
        os.close(write_end)
        expect(done.returncode == -signal.SIGPIPE and done.stderr == b"",
               "%s | closed: exit %d, stderr %r" % (name, done.returncode, done.stderr[-200:]))
    # Standard error closed as well: still exit 2.
    with open("/dev/full", "wb") as full:
        done = subprocess.run([tool, "check", "input/record_errors.tsv"], stdout=full,
                              preexec_fn=lambda: os.close(2))
    expect(done.returncode == 2, "check > /dev/full 2>&-: exit %d" % done.returncode)


def stdin(tool):
    """"-" and other files that are not regular are read through a copy."""
    with open("input/record_errors.tsv", "rb") as f:
        data = f.read()
    scratch = tempfile.mkdtemp(prefix="listings-stdin-test-")
    env = dict(os.environ, TMPDIR=scratch)
    try:
        direct = run([tool, "check", "input/record_errors.tsv"])
        piped = run([tool, "check", "-"], stdin=data, env=env)
        expect(piped.returncode == 1, "check -: exit %d" % piped.returncode)
        # The closing line names standard input as fix takes it.
        expected = direct.stdout.replace(b"listings fix input/record_errors.tsv", b"listings fix -")
        expect(piped.stdout == expected.replace(b"input/record_errors.tsv", b"<stdin>"),
               "check -: %r" % piped.stdout[:300])
        # An empty standard input is an empty file.
        empty = run([tool, "check", "-"], stdin=b"", env=env)
        expect(empty.returncode == 0 and b"<stdin>: warning: the file is empty" in empty.stdout,
               "empty stdin: %d %r" % (empty.returncode, empty.stdout))
        # "-" among files, and show.
        among = run([tool, "check", "input/clean.tsv", "-", "input/clean.tsv"], stdin=data,
                    env=env)
        expect(among.returncode == 1 and b"<stdin>: 2 records, 7 errors" in among.stdout and
               b"total: 3 files, 8 records, 7 errors" in among.stdout, "among: %r" % among.stdout)
        shown = run([tool, "show", "-"], stdin=data, env=env)
        expect(shown.stdout == run([tool, "show", "input/record_errors.tsv"]).stdout,
               "show -: %r" % shown.stdout)
        expect(b"<stdin>:2: error:" in shown.stderr, "show - errors: %r" % shown.stderr)
        # A pipe named by its path, as process substitution gives it.
        read_end, write_end = os.pipe()
        child = subprocess.Popen([tool, "check", "/dev/fd/%d" % read_end], pass_fds=(read_end,),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        os.close(read_end)
        os.write(write_end, data)
        os.close(write_end)
        out, err = child.communicate()
        expect(child.returncode == 1 and b"/dev/fd/%d: 2 records, 7 errors" % read_end in out,
               "pipe by path: %d %r %r" % (child.returncode, out, err))
        expect(os.listdir(scratch) == [], "copies left behind: %s" % os.listdir(scratch))
        # Stopped by a signal while standard input is being copied: no copy stays.
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            child = subprocess.Popen([tool, "check", "-"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            child.stdin.write(data)
            child.stdin.flush()
            for _ in range(100):  # until the copy exists
                if os.listdir(scratch):
                    break
                time.sleep(0.02)
            expect(os.listdir(scratch) != [], "no copy while reading stdin")
            child.send_signal(sig)
            child.communicate()
            expect(child.returncode == -sig, "signal %d: exit %d" % (sig, child.returncode))
            expect(os.listdir(scratch) == [], "signal %d left %s" % (sig, os.listdir(scratch)))
    finally:
        shutil.rmtree(scratch)


def memory_limit(tool):
    """Under a small address space the tool says it ran out of memory."""
    if shutil.which("prlimit") is None:
        print("prlimit missing: skipped")
        return
    scratch = tempfile.mkdtemp(prefix="listings-memory-test-")
    try:
        path = os.path.join(scratch, "large.tsv")
        line = b"1/2/2001\t9:30\t30\tChannel One\tThe Evening News\tSubtitled\t[S]\n"
        with open(path, "wb") as f:
            f.write(line * (96 * 1024 * 1024 // len(line)))
        hits = 0
        for megabytes in (48, 64, 96, 128, 160, 200, 256, 400):
            for command in (["check"], ["check", "--format", "jsonl"], ["show"]):
                limit = "--as=%d" % (megabytes * 1024 * 1024)
                done = subprocess.run(["prlimit", limit, tool] + command + [path],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                name = "%s under %d MiB" % (" ".join(command), megabytes)
                expect(done.returncode in (0, 1, 2), "%s: exit %d" % (name, done.returncode))
                if done.returncode == 2:
                    hits += 1
                    expect(b"Couldn't read file: out of memory" in done.stderr or
                           b"listings: out of memory" in done.stderr,
                           "%s: stderr %r" % (name, done.stderr[-300:]))
        expect(hits > 0, "no limit was small enough")
    finally:
        shutil.rmtree(scratch)


def copy_for_others(tool, scratch):
    """A copy of the tool and of the listings library it loads, in `scratch`,
    which every user can enter; returns the copy and the environment that
    finds the library beside it."""
    shown = subprocess.run(["ldd", tool], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    lib_dir = os.path.join(scratch, "lib")
    os.makedirs(lib_dir)
    for line in shown.stdout.decode(errors="replace").splitlines():
        parts = line.split("=>")
        if len(parts) == 2 and parts[0].strip().startswith("liblistings"):
            library = parts[1].split("(")[0].strip()
            shutil.copy(library, os.path.join(lib_dir, parts[0].strip()))
    copy = os.path.join(scratch, "listings")
    shutil.copy(tool, copy)
    os.chmod(copy, 0o755)
    for d in (scratch, lib_dir):
        os.chmod(d, 0o755)
    env = dict(os.environ, LD_LIBRARY_PATH=lib_dir)
    return copy, env


def open_failures(tool):
    """The system's reason follows the library's "Couldn't open file"."""
    scratch = tempfile.mkdtemp(prefix="listings-open-test-")
    try:
        cases = [(os.path.join(scratch, "missing.tsv"), "Couldn't open file: No such file or directory"),
                 (scratch, "Couldn't open file: Is a directory")]
        sock_path = os.path.join(scratch, "socket")
        sock = socket.socket(socket.AF_UNIX)
        sock.bind(sock_path)
        cases.append((sock_path, "Couldn't open file: not a regular file"))
        big = os.path.join(scratch, "big.tsv")
        with open(big, "wb") as f:
            f.truncate(2 << 30)
        cases.append((big, "Couldn't read file: 2 GiB or more"))
        for path, text in cases:
            for command in ("check", "show"):
                done = run([tool, command, path])
                expect(done.returncode == 2, "%s %s: exit %d" % (command, path, done.returncode))
                expect(done.stderr.decode() == "%s: error: %s\n" % (path, text),
                       "%s %s: %r" % (command, path, done.stderr))
        sock.close()
        # Permission denied: root reads everything, so as nobody.
        secret = os.path.join(scratch, "secret.tsv")
        shutil.copy("input/clean.tsv", secret)
        os.chmod(secret, 0)
        os.chmod(scratch, 0o755)
        as_nobody = None
        env = None
        if os.geteuid() == 0:
            as_nobody = lambda: (os.setgid(65534), os.setuid(65534))
            # The build tree may sit where only root can enter (a 0700 home,
            # mktemp -d): nobody runs a copy of the tool and its library.
            tool, env = copy_for_others(tool, scratch)
        done = run([tool, "check", secret], preexec_fn=as_nobody, env=env)
        expect(done.returncode == 2 and
               done.stderr.decode() == "%s: error: Couldn't open file: Permission denied\n" % secret,
               "unreadable: %d %r" % (done.returncode, done.stderr))
    finally:
        shutil.rmtree(scratch)


def installed_tree(tool, build):
    """An installed tree runs from anywhere, moved and with an empty environment."""
    scratch = tempfile.mkdtemp(prefix="listings-install-test-")
    try:
        prefix = os.path.join(scratch, "prefix")
        done = run(["cmake", "--install", build, "--prefix", prefix])
        expect(done.returncode == 0, "install: %r" % done.stderr)
        moved = os.path.join(scratch, "moved", "elsewhere")
        os.makedirs(os.path.dirname(moved))
        os.rename(prefix, moved)
        binary = os.path.join(moved, "bin", "listings")
        done = subprocess.run([binary, "--version"], env={}, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd="/")
        expect(done.returncode == 0 and done.stdout.startswith(b"listings "),
               "moved --version: %d %r %r" % (done.returncode, done.stdout, done.stderr))
        sample = os.path.abspath("input/clean.tsv")
        done = subprocess.run([binary, "check", sample], env={}, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, cwd="/")
        expect(done.returncode == 0, "moved check: %d %r" % (done.returncode, done.stderr))
    finally:
        shutil.rmtree(scratch)


def main():
    group, tool = sys.argv[1], sys.argv[2]
    if group == "jsonl":
        jsonl(tool)
    elif group == "output-failures":
        output_failures(tool)
    elif group == "stdin":
        stdin(tool)
    elif group == "memory-limit":
        memory_limit(tool)
    elif group == "open-failures":
        open_failures(tool)
    elif group == "installed-tree":
        installed_tree(tool, sys.argv[3])
    else:
        sys.exit("unknown group " + group)
    if FAILURES:
        sys.exit("%d failures" % len(FAILURES))
    print("%s: all passed" % group)


if __name__ == "__main__":
    main()
