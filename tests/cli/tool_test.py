#!/usr/bin/env python3
"""System tests of the listings tool that need more than a golden file: its
standard streams, standard input, JSON diagnostics, what fix leaves when
killed, memory limits, the installed tree and why a file cannot be opened.

Usage: tool_test.py GROUP TOOL [BUILD_DIR]    (run in tests/cli)
GROUP: jsonl, output-failures, stdin, fix-writing, memory-limit, open-failures,
       installed-tree, escaping, changed-between-reads
"""
import json
import os
import pty
import re
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import termios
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
    "overlap": "warning", "duplicate-programme": "warning", "time-goes-back": "warning",
    "gap": "warning", "overlaps": "note", "duplicate-programmes": "note",
    "times-go-back": "note", "gaps": "note",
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
                                   "undefined-cp1252-byte", "negative-duration",
                                   # its lines repeat one programme, but those whose time
                                   # has a warning stay out of the schedule checks
                                   },
        "input/control_bytes.tsv": None,
        "input/blank_crlf_cascade.tsv": {"blank-crlf-line", "fields-missing", "time-too-short"},
        "input/five_field_lines.tsv": {"field-count", "stripped-tabs", "time-too-short",
                                       "date-format", "fields-missing"},
        "input/blank_crlf_lines.tsv": {"blank-crlf-line", "blank-crlf-lines", "fields-missing",
                                       "time-too-short"},
        "input/mixed_line_ends.tsv": {"mixed-line-ends"},
        "input/nul_byte.tsv": {"nul-byte"},
        "input/byte_order_mark.tsv": {"byte-order-mark", "invalid-day"},
        "input/calendar_dates.tsv": {"date-not-in-calendar", "time-goes-back"},
        "input/no_records.tsv": {"no-records"},
        "input/schedule_problems.tsv": {"overlap", "duplicate-programme", "time-goes-back",
                                        "overlaps"},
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
    ["show", "--format", "html", "input/clean.tsv"],  # errors would precede the page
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


def changed_between_reads(tool):
    """The XMLTV export reads its files twice (every channel comes before the
    first programme): a file replaced between the two reads is said, exit 2,
    whichever way it changed."""
    # Channels enough that the tool waits on the pipe while it writes them,
    # after its first read and before its second.
    line = "4/3/2019\t0600\t45\t%s\tNews\t\t\n"
    names = ["Channel %04d %s" % (i, "x" * 300) for i in range(4000)]
    before = "".join(line % n for n in names)
    cases = [
        ("the same bytes again", before, 0, []),
        ("a channel's programme gone", "".join(line % n for n in names[:-1]), 2,
         ['listings: error: the files changed between the export\'s two reads: channel "%s" '
          'listed in the document without a programme; export again' % names[-1]]),
        ("a programme of a channel not listed",
         "".join(line % n for n in names[:-1]) + line % "Another", 2,
         [":4000: error: the file changed while it was read; the programme is not exported",
          'channel "%s" listed in the document without a programme' % names[-1]]),
    ]
    with tempfile.TemporaryDirectory() as scratch:
        path = os.path.join(scratch, "week.tsv")
        for what, after, status, messages in cases:
            with open(path, "w", encoding="ascii", newline="") as f:
                f.write(before)
            # Unbuffered: communicate() reads on past the one byte read.
            p = subprocess.Popen([tool, "show", "--format", "xmltv", path], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, bufsize=0)
            # The document is written only after the first read.
            first = p.stdout.read(1)
            with open(path + ".new", "w", encoding="ascii", newline="") as f:
                f.write(after)
            os.replace(path + ".new", path)
            out, err = p.communicate()
            out = first + out
            expect(p.returncode == status, "%s: exit %d, stderr %r" % (what, p.returncode, err[-300:]))
            for message in messages:
                expect(message.encode() in err, "%s: no %r in %r" % (what, message, err[-600:]))
            if not messages:
                expect(b"error" not in err, "%s: stderr %r" % (what, err[-300:]))
            expect(out.count(b"<channel ") == len(names), "%s: channels listed" % what)


def temp_files_of(pid, directory):
    """The files process `pid` holds open in `directory`, named or not (an
    unnamed file shows as "DIR/#INODE (deleted)"), each as its /proc path."""
    found = []
    try:
        for fd in os.listdir("/proc/%d/fd" % pid):
            link = "/proc/%d/fd/%s" % (pid, fd)
            try:
                if os.path.dirname(os.readlink(link)) == directory:
                    found.append(link)
            except OSError:
                pass
    except OSError:
        pass
    return found


def wait_for_temp_file(pid, directory):
    for _ in range(500):
        files = temp_files_of(pid, directory)
        if files:
            return files
        time.sleep(0.01)
    return []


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
        # Stopped by a signal while standard input is being copied, SIGKILL
        # included: no copy stays. The copy is private (0600).
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGKILL):
            child = subprocess.Popen([tool, "check", "-"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
            child.stdin.write(data)
            child.stdin.flush()
            copies = wait_for_temp_file(child.pid, scratch)
            expect(copies != [], "no copy while reading stdin")
            for copy in copies:
                mode = stat.S_IMODE(os.stat(copy).st_mode)
                expect(mode == 0o600, "check -: copy has mode %o" % mode)
            child.send_signal(sig)
            child.communicate()
            expect(child.returncode == -sig, "signal %d: exit %d" % (sig, child.returncode))
            expect(os.listdir(scratch) == [], "signal %d left %s" % (sig, os.listdir(scratch)))
        # fix - copies standard input once it has read it all.
        large = b"4/3/2019\t0600\t45\tBBC One\tBreakfast\n" * 800000
        for sig in (signal.SIGTERM, signal.SIGKILL):
            child = subprocess.Popen([tool, "fix", "-"], stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
            child.stdin.write(large)
            child.stdin.close()
            copies = wait_for_temp_file(child.pid, scratch)
            expect(copies != [], "fix -: no copy seen")
            for copy in copies:
                try:
                    mode = stat.S_IMODE(os.stat(copy).st_mode)
                except OSError:
                    continue  # closed meanwhile
                expect(mode == 0o600, "fix -: temporary file has mode %o" % mode)
            child.send_signal(sig)
            child.wait()
            expect(os.listdir(scratch) == [], "fix - killed by %d left %s" %
                   (sig, os.listdir(scratch)))
    finally:
        shutil.rmtree(scratch)


def fix_writing(tool):
    """fix --in-place killed at any moment, by SIGKILL too, leaves the file
    whole (as it was or as repaired) and no temporary file beside it."""
    scratch = tempfile.mkdtemp(prefix="listings-fix-writing-test-")
    try:
        path = os.path.join(scratch, "in.tsv")
        original = b"4/3/2019\t0600\t45\tBBC One\tBreakfast\n" * 600000
        repaired = original.replace(b"\n", b"\t\t\n")

        def fresh():
            with open(path, "wb") as f:
                f.write(original)
            os.chmod(path, 0o640)

        fresh()
        began = time.monotonic()
        done = run([tool, "fix", "-q", "--in-place", path])
        took = time.monotonic() - began
        expect(done.returncode == 0, "fix --in-place: %d %r" % (done.returncode, done.stderr))
        for i in range(25):  # until after it would have ended
            fresh()
            child = subprocess.Popen([tool, "fix", "-q", "--in-place", path],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(took * i / 20)
            child.kill()
            child.wait()
            with open(path, "rb") as f:
                now = f.read()
            expect(now in (original, repaired), "killed after %.2f s: the file is neither "
                   "the original nor the result (%d bytes)" % (took * i / 20, len(now)))
            # SIGKILL between the two system calls that name the result and
            # rename it over the file (nothing can close that window) leaves
            # the whole result under its temporary name, the file as it was.
            names = sorted(os.listdir(scratch))
            window = (now == original and len(names) == 2 and
                      re.fullmatch(r"\.in\.tsv\.listings-fix-[0-9]+-[0-9]+-[0-9a-f]+\.tmp",
                                   names[0]) is not None)
            if window:
                with open(os.path.join(scratch, names[0]), "rb") as f:
                    expect(f.read() == repaired, "killed after %.2f s: %s is not the whole "
                           "result" % (took * i / 20, names[0]))
                os.remove(os.path.join(scratch, names[0]))
            else:
                expect(names == ["in.tsv"], "killed after %.2f s: left %s" %
                       (took * i / 20, names))
            mode = stat.S_IMODE(os.stat(path).st_mode)
            expect(mode == 0o640, "killed after %.2f s: mode %o" % (took * i / 20, mode))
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


def raw_controls(data, allowed=b"\n"):
    """The bytes of `data` that could drive a terminal: C0 controls but those
    allowed, DEL, and C1 controls as one byte (not UTF-8) or in UTF-8."""
    found = []
    text = data.decode("utf-8", errors="surrogateescape")
    for ch in text:
        code = ord(ch)
        if (code < 0x20 and ch.encode() not in allowed) or 0x7F <= code <= 0x9F or \
                0xDC80 <= code <= 0xDCFF:  # a byte that is not UTF-8
            found.append(ch)
    return found


def on_terminal(args):
    """What the command writes to a pseudo-terminal as its standard output,
    with output processing off, so that the bytes arrive as written."""
    master, slave = pty.openpty()
    attributes = termios.tcgetattr(slave)
    attributes[1] &= ~termios.OPOST
    termios.tcsetattr(slave, termios.TCSANOW, attributes)
    child = subprocess.Popen(args, stdout=slave, stderr=subprocess.PIPE)
    os.close(slave)
    shown = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # EIO once the child has closed the terminal
            break
        if not chunk:
            break
        shown += chunk
    os.close(master)
    child.wait()
    return shown


def escaping(tool):
    """Every command's messages escape the file's name and text by one rule
    (C0, DEL, C1 in both forms); fix's result is escaped on a terminal."""
    scratch = tempfile.mkdtemp(prefix="listings-escape-test-")
    try:
        base = os.fsencode(scratch)
        name = os.path.join(base, b"x\x1b]0;title\x07\x9b2J\xc2\x9b.tsv")
        shown = b"x\\x1b]0;title\\x07\\x9b2J\\xc2\\x9b.tsv"
        shutil.copy("input/fix_control_bytes.tsv", name)
        missing = os.path.join(base, b"gone\x1b[2J.tsv")
        bad_out = os.path.join(base, b"no\x9bdir", b"out.tsv")
        # (arguments, whether stdout holds messages too)
        runs = [(["check", name], True), (["show", name], False),
                (["show", "--format", "xmltv", name], False), (["fix", name], False),
                (["fix", "--dry-run", name], True), (["fix", "--diff", name], False),
                (["fix", "-o", bad_out, name], True), (["fix", missing], True),
                (["check", missing], True), (["show", missing], True)]
        for args, messages_on_stdout in runs:
            done = run([tool] + args)
            label = b" ".join(a if isinstance(a, bytes) else a.encode() for a in args)
            for stream, data in (("stderr", done.stderr), ("stdout", done.stdout)):
                if stream == "stdout" and not messages_on_stdout:
                    continue
                allowed = b"\t\n" if stream == "stdout" else b"\n"  # a diff keeps TABs
                expect(not raw_controls(data, allowed),
                       "%r %s: raw %r" % (label, stream, raw_controls(data, allowed)))
            both = done.stdout + done.stderr
            expect(shown in both or b"gone\\x1b[2J.tsv" in both,
                   "%r: the name is not shown escaped: %r" % (label, both))
        # Arguments echoed in argument errors: escaped as file names are.
        hostile = b"x\x1b[31m\x07\x9b"
        for args in ([hostile], ["show", "--format", hostile, name],
                     ["show", "--format", "xmltv", "--timezone", hostile, name],
                     ["check", "--max-errors", hostile, name], ["fix", b"--" + hostile, name]):
            done = run([tool] + args)
            label = b" ".join(a if isinstance(a, bytes) else a.encode() for a in args)
            expect(done.returncode == 2, "%r: exit %d" % (label, done.returncode))
            expect(not raw_controls(done.stderr, b"\n"),
                   "%r: raw %r" % (label, raw_controls(done.stderr, b"\n")))
            expect(b"x\\x1b[31m\\x07\\x9b" in done.stderr,
                   "%r: the argument is not shown escaped: %r" % (label, done.stderr))
        # fix's result and its diff on a terminal: TABs and line ends pass,
        # the rest is escaped; to a pipe they are the bytes, which patch takes.
        for args in (["fix", name], ["fix", "--diff", name]):
            shown_result = on_terminal([tool] + args)
            expect(not raw_controls(shown_result, b"\t\n"),
                   "%r on a terminal: raw %r" % (args[:-1], raw_controls(shown_result, b"\t\n")))
            expect(b"Title \\x9b[31m red\t\t" in shown_result,
                   "%r on a terminal: %r" % (args[:-1], shown_result))
            piped = run([tool] + args)
            expect(b"Title \x9b[31m red\t\t" in piped.stdout,
                   "%r to a pipe changes the bytes: %r" % (args[:-1], piped.stdout))
    finally:
        shutil.rmtree(scratch)


def installed_tree(tool, build):
    """An installed tree runs from anywhere, moved and with an empty environment."""
    scratch = tempfile.mkdtemp(prefix="listings-install-test-")
    try:
        prefix = os.path.join(scratch, "prefix")
        done = run(["cmake", "--install", build, "--prefix", prefix])
        expect(done.returncode == 0, "install: %r" % done.stderr)
        installs = ["share/man/man1/listings.1", "share/bash-completion/completions/listings"]
        # The web page, where this build made one (emscripten installed).
        if os.path.isfile(os.path.join(build, "web", "listings.html")):
            installs.append("share/listings/listings.html")
        for installed in installs:
            expect(os.path.isfile(os.path.join(prefix, installed)), "not installed: " + installed)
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


def html_lists(tool):
    """Each list under the page's grid holds its first 1000 items, then says
    how many more there are and that check lists them all."""
    scratch = tempfile.mkdtemp(prefix="listings-html-lists-")
    try:
        cases = [
            # 1002 copies of one programme: 1001 duplicates.
            ("warnings", "issues", b"4/3/2019\t0600\t45\tBBC One\tBreakfast\t\t\n" * 1002,
             1000, "Only the first 1000 are listed: 1 more warning;", 0),
            ("undrawn", "undrawn", b"4/3/2019\t2400\t45\tBBC One\tBreakfast\t\t\n" * 1002,
             1000, "Only the first 1000 are listed: 2 more records;", 0),
            ("rejected", "rejected", b"x\tx\tx\tx\tx\t\t\n" * 1001, 1000,
             "Only the first 1000 are listed: 1 more line;", 1),
        ]
        for name, section, data, items, more, status in cases:
            path = os.path.join(scratch, "%s file.tsv" % name)
            with open(path, "wb") as f:
                f.write(data)
            done = run([tool, "show", "--format", "html", "-q", path])
            page = done.stdout.decode()
            part = page[page.find('<section class="%s">' % section):]
            part = part[:part.find("</section>")]
            expect(done.returncode == status and part.count("<li>") == items,
                   "%s: exit %d, %d items" % (name, done.returncode, part.count("<li>")))
            command = "<code>listings check &#39;%s&#39;</code> lists them all." % path
            expect(more in part and command in part, "%s: %r" % (name, part[-300:]))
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
    elif group == "fix-writing":
        fix_writing(tool)
    elif group == "memory-limit":
        memory_limit(tool)
    elif group == "open-failures":
        open_failures(tool)
    elif group == "escaping":
        escaping(tool)
    elif group == "changed-between-reads":
        changed_between_reads(tool)
    elif group == "html-lists":
        html_lists(tool)
    elif group == "installed-tree":
        installed_tree(tool, sys.argv[3])
    else:
        sys.exit("unknown group " + group)
    if FAILURES:
        sys.exit("%d failures" % len(FAILURES))
    print("%s: all passed" % group)


if __name__ == "__main__":
    main()
