#!/usr/bin/env python3
"""The reading layer as a process sees it: every command reads every kind of
operand the same way (a FIFO, a pipe by its path, standard input), a file cut
short while it is read, files too large or too much for the memory, and a
file of line breaks only, whose memory must stay bounded by its size.

Usage: input_test.py TOOL [--no-memory]    (run in tests/cli; --no-memory
leaves out what a sanitizer's shadow memory would spoil)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

# The tool's system tests share one way to run a command and to record a
# failure.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from tool_test import FAILURES, expect, run  # noqa: E402

SAMPLE = "input/fix_stripped_tabs.tsv"


def operands(tool, scratch):
    """fix reads a FIFO, a pipe by its path and standard input as it reads a file."""
    with open(SAMPLE, "rb") as f:
        data = f.read()
    env = dict(os.environ, TMPDIR=scratch)
    direct = run([tool, "fix", SAMPLE])
    expect(direct.returncode == 0 and direct.stdout != data, "fix FILE: %r" % direct.stderr)

    def same(done, name, what):
        expect(done.returncode == 0, "%s: exit %d %r" % (what, done.returncode, done.stderr))
        expect(done.stdout == direct.stdout, "%s: stdout %r" % (what, done.stdout[:200]))
        expect(done.stderr == direct.stderr.replace(SAMPLE.encode(), name.encode()),
               "%s: stderr %r" % (what, done.stderr))

    same(run([tool, "fix", "-"], stdin=data, env=env), "<stdin>", "fix -")
    fifo = os.path.join(scratch, "fifo")
    os.mkfifo(fifo)
    writer = threading.Thread(target=lambda: open(fifo, "wb").write(data))
    writer.start()
    same(run([tool, "fix", fifo], env=env), fifo, "fix FIFO")
    writer.join()
    read_end, write_end = os.pipe()
    child = subprocess.Popen([tool, "fix", "/dev/fd/%d" % read_end], pass_fds=(read_end,),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    os.close(read_end)
    os.write(write_end, data)
    os.close(write_end)
    out, err = child.communicate()
    same(subprocess.CompletedProcess([], child.returncode, out, err), "/dev/fd/%d" % read_end,
         "fix <(...)")
    left = [n for n in os.listdir(scratch) if n != "fifo"]
    expect(left == [], "copies left behind: %s" % left)


def shrinking(tool, scratch):
    """A file cut short while a command has it mapped: a message and status 2."""
    path = os.path.join(scratch, "shrinking.tsv")
    line = b"1/2/2001\t9:30\t30\tChannel One\tThe Evening News\n"
    for command in (["fix", "-q"], ["fix", "-q", "-o", os.path.join(scratch, "out.tsv")],
                    ["check"]):
        with open(path, "wb") as f:
            f.write(line * (120 * 1024 * 1024 // len(line)))
        child = subprocess.Popen([tool] + command + [path], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        # Cut it short as soon as the tool has mapped it.
        maps = "/proc/%d/maps" % child.pid
        cut = False
        for _ in range(20000):
            try:
                with open(maps) as m:
                    if path in m.read():
                        os.truncate(path, 0)
                        cut = True
                        break
            except OSError:
                break
            time.sleep(0.0005)
        out, err = child.communicate()
        name = " ".join(command)
        if not cut:
            print("%s: finished before it could be cut short: skipped" % name)
            continue
        expect(child.returncode == 2, "%s cut short: exit %d %r" % (name, child.returncode, err))
        expect(b"got shorter while it was read" in err or b"changed while it was read" in err,
               "%s cut short: stderr %r" % (name, err[-300:]))
        if command[0] == "fix":
            expect(out == b"", "%s cut short: wrote %d bytes" % (name, len(out)))
            expect(not os.path.exists(os.path.join(scratch, "out.tsv")),
                   "%s cut short: wrote its output" % name)
            left = [n for n in os.listdir(scratch) if n not in ("shrinking.tsv", "fifo")]
            expect(left == [], "%s cut short: left %s" % (name, left))


def too_large(tool, scratch):
    """Every command says why a file of 2 GiB cannot be read."""
    big = os.path.join(scratch, "big.tsv")
    with open(big, "wb") as f:
        f.truncate(2 << 30)
    for command in ("check", "show", "fix"):
        done = run([tool, command, big])
        expect(done.returncode == 2 and
               done.stderr.decode() == "%s: error: Couldn't read file: 2 GiB or more\n" % big,
               "%s 2 GiB: %d %r" % (command, done.returncode, done.stderr))
    os.remove(big)


def out_of_memory(tool, scratch):
    """Under a small address space fix says why, and that the file is unchanged."""
    if shutil.which("prlimit") is None:
        print("prlimit missing: out of memory skipped")
        return
    path = os.path.join(scratch, "large.tsv")
    line = b"1/2/2001\t9:30\t30\tChannel One\tThe Evening News\n"
    with open(path, "wb") as f:
        f.write(line * (64 * 1024 * 1024 // len(line)))
    with open(path, "rb") as f:
        before = f.read()
    hits = 0
    for megabytes in (40, 64, 96, 128, 160, 200, 256):
        for extra in ([], ["--in-place"]):
            done = run(["prlimit", "--as=%d" % (megabytes << 20), tool, "fix", "-q"] + extra +
                       [path])
            name = "fix %s under %d MiB" % (" ".join(extra), megabytes)
            expect(done.returncode in (0, 2), "%s: exit %d %r" % (name, done.returncode,
                                                                  done.stderr[-300:]))
            if done.returncode == 2:
                hits += 1
                expect(b"out of memory" in done.stderr and
                       (b"%s is unchanged" % path.encode()) in done.stderr,
                       "%s: stderr %r" % (name, done.stderr[-300:]))
                with open(path, "rb") as f:
                    expect(f.read() == before, "%s: the file changed" % name)
            elif extra:
                # Enough memory: the file is repaired; the next run starts
                # from the original again.
                with open(path, "wb") as f:
                    f.write(before)
    expect(hits > 0, "no limit was small enough for fix")
    os.remove(path)


def peak_kib(args):
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + args, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    return done.returncode, int(done.stderr.split()[-1])


def line_breaks_only(tool, scratch):
    """Memory is bounded by the file's size, whatever its lines are."""
    if not os.path.exists("/usr/bin/time"):
        print("/usr/bin/time missing: line breaks only skipped")
        return
    size = 10 * 1000 * 1000
    for name, pattern in (("lf", b"\n"), ("cr", b"\r"), ("crlf", b"\r\n")):
        path = os.path.join(scratch, name + ".tsv")
        with open(path, "wb") as f:
            f.write(pattern * (size // len(pattern)))
        bound = (1.3 * size + (32 << 20)) / 1024
        for command in ("check", "show"):
            status, kib = peak_kib([tool, command, path])
            expect(status in (0, 1) and kib <= bound,
                   "%s of %s line breaks: exit %d, %d KiB (bound %d KiB)" %
                   (command, name, status, kib, bound))
        os.remove(path)


# Files of one record repeated, as large as to pass the bound's fixed part:
# the command stays within its bound (bytes per input byte, MiB).
RECORD_SHAPES = [
    # A spreadsheet's comma-separated export: check converts it as fix does
    # and reads the converted text.
    ("comma-separated", b"2019-03-04,06:00,45,BBC One,Breakfast,,\n", ["check"], (1.3, 32)),
    # A line rejected a line: the page lists the first of them only.
    ("blank CR LF lines", b"\r\n", ["show", "--format", "html"], (1.3, 32)),
]


def record_shapes(tool, scratch):
    """Memory is bounded by the file's size whatever its records are."""
    if not os.path.exists("/usr/bin/time"):
        print("/usr/bin/time missing: record shapes skipped")
        return
    size = 30 * 1000 * 1000
    for name, line, command, (per_byte, fixed) in RECORD_SHAPES:
        path = os.path.join(scratch, name + ".tsv")
        with open(path, "wb") as f:
            f.write(line * (size // len(line)))
        bound = (per_byte * os.path.getsize(path) + (fixed << 20)) / 1024
        status, kib = peak_kib([tool] + command + [path])
        expect(status in (0, 1) and kib <= bound,
               "%s of %s: exit %d, %d KiB (bound %d KiB)" %
               (" ".join(command), name, status, kib, bound))
        os.remove(path)


def main():
    tool = sys.argv[1]
    scratch = tempfile.mkdtemp(prefix="listings-input-test-")
    try:
        tests = [operands, shrinking, too_large]
        if "--no-memory" not in sys.argv[2:]:
            tests += [out_of_memory, line_breaks_only, record_shapes]
        for test in tests:
            test(tool, scratch)
    finally:
        shutil.rmtree(scratch)
    if FAILURES:
        sys.exit("%d failures" % len(FAILURES))
    print("input: all passed")


if __name__ == "__main__":
    main()
