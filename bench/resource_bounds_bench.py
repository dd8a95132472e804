#!/usr/bin/env python3
"""Every command's peak memory and time on the inputs that stress them: a
generated schedule, many tiny records, many identical records at one time
(of a usual length and of the shortest),
blank lines only (LF, CR LF), one field a line, comma-separated records,
commas only, one long line. Each run is a fresh process;
its peak resident memory (the kernel's ru_maxrss) is given in MiB, per input
byte and per record, beside the command's bound (the HTML page's has a part
for each programme it may draw: 400 bytes each, at most --max-programmes'
100,000), and its time beside
check's on the same file. Prints one Markdown table (docs/performance.md,
"Resource bounds").

Usage: resource_bounds_bench.py TOOL [MB] [DIR]   (needs GNU time, /usr/bin/time)
(MB: the size of each input, default 20; DIR: where the inputs are made,
default a fresh temporary directory, removed at the end).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20


def schedule(size):
    """Ten channels of half-hour programmes, day after day from 2001."""
    out, n, minute = [], 0, 0
    total = 0
    while total < size:
        day, rest = divmod(minute, 24 * 60)
        year, doy = 2001 + day // 360, day % 360
        line = "%d/%d/%d\t%02d%02d\t30\tChannel %d\tProgramme %d\tAbout it\t\n" % (
            doy % 28 + 1, doy // 28 % 12 + 1, year, rest // 60, rest % 60, n % 10, n % 977)
        out.append(line)
        total += len(line)
        n += 1
        if n % 10 == 0:
            minute += 30
    return "".join(out).encode(), n


def repeated(line, size):
    count = max(1, size // len(line))
    return line * count, count


INPUTS = [
    ("a generated schedule", lambda size: schedule(size)),
    ("tiny records", lambda size: repeated(b"1/1/2001\t0\t1\ta\tb\t\t\n", size)),
    ("one programme, repeated", lambda size: repeated(
        b"4/3/2019\t0600\t45\tBBC One\tBreakfast\t\t\n", size)),
    # The shortest records the schedule keeps, each a duplicate.
    ("one tiny programme, repeated", lambda size: repeated(
        b"1/2/2001\t0600\t1\ta\tb\t\t\n", size)),
    ("line feeds only", lambda size: (b"\n" * size, 0)),
    ("CR LF blank lines only", lambda size: (b"\r\n" * (size // 2), 0)),
    ("one field a line", lambda size: (b"x\n" * (size // 2), 0)),
    # As a spreadsheet writes them: dates year first, times with a colon
    # (the host reads no record from these lines as they are).
    ("comma-separated records", lambda size: repeated(
        b"2019-03-04,06:00,45,BBC One,Breakfast,,\n", size)),
    ("commas only", lambda size: (b"," * size, 0)),
    ("one long line", lambda size: (b"x" * (size - 1) + b"\n", 0)),
]

# (label, arguments before the file, bound: (bytes per input byte, MiB,
# bytes per programme drawn, at most MAX_DRAWN of them))
MAX_DRAWN = 100000
COMMANDS = [
    ("check", ["check", "-q"], (1.3, 32, 0)),
    ("show", ["show", "-q"], (1.3, 32, 0)),
    ("show --format jsonl", ["show", "--format", "jsonl", "-q"], (1.3, 32, 0)),
    ("show --format xmltv", ["show", "--format", "xmltv", "-q"], (1.3, 32, 0)),
    ("show --format html", ["show", "--format", "html", "-q"], (1.3, 32, 400)),
    ("fix -o", ["fix", "-q", "-o", None], (2.2, 32, 0)),
]


def measure(args):
    """Peak resident MiB and wall seconds of one run, its output discarded.
    GNU time runs it: a child forked from this process would count this
    process's pages in its peak until it execs."""
    report = tempfile.NamedTemporaryFile(prefix="listings-bounds-time-")
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-o", report.name, "-f", "%M"] + args,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    seconds = time.monotonic() - start
    with open(report.name) as f:
        kib = int(f.read().split()[-1])
    return kib / 1024.0, seconds, done.returncode


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = os.path.abspath(sys.argv[1])
    size = int(sys.argv[2] if len(sys.argv) > 2 else 20) * 1000 * 1000
    made = len(sys.argv) <= 3
    work = tempfile.mkdtemp(prefix="listings-bounds-") if made else sys.argv[3]
    try:
        print("| input | command | exit | peak | per input byte | per record | bound | "
              "time | × check |")
        print("|---|---|---|---|---|---|---|---|---|")
        for name, make in INPUTS:
            data, records = make(size)
            path = os.path.join(work, "input.tsv")
            with open(path, "wb") as f:
                f.write(data)
            length = len(data)
            del data
            check_time = None
            for label, args, bound in COMMANDS:
                argv = [tool] + [os.path.join(work, "out.tsv") if a is None else a
                                 for a in args] + [path]
                peak, seconds, code = min((measure(argv) for _ in range(3)),
                                          key=lambda m: m[1])
                if check_time is None:
                    check_time = seconds
                per_byte = peak * MIB / length
                per_record = "%.0f B" % (peak * MIB / records) if records else "-"
                # The records stand for the programmes drawn: there are no more.
                drawn = bound[2] * min(records, MAX_DRAWN) / MIB
                allowed = bound[0] * length / MIB + bound[1] + drawn
                limit = "%.1f × + %d MiB%s = %.0f MiB%s" % (
                    bound[0], bound[1], " + %.0f MiB" % drawn if bound[2] else "", allowed,
                    "" if peak <= allowed else " **over**")
                print("| %s, %.0f MB | %s | %d | %.0f MiB | %.2f | %s | %s | %.2f s | %.1f |" % (
                    name, length / 1e6, label, code, peak, per_byte, per_record, limit,
                    seconds, seconds / check_time if check_time > 0 else 0))
                sys.stdout.flush()
    finally:
        if made:
            shutil.rmtree(work)


if __name__ == "__main__":
    main()
