#!/usr/bin/env python3
"""A workbook of 50,000 rows turned into text: `listings fix BOOK -o FILE`
(the host's file) beside `xlsx2csv BOOK FILE` (Debian's xlsx2csv), in one
run, each the median of several; and each one's peak memory. The target:
listings takes at most a quarter of xlsx2csv's time.

Usage: workbook_bench.py TOOL [DIR] [ROWS]   (DIR: where the workbook is
made, default /tmp/listings-bench). Needs Debian's python3-openpyxl (run it
with /usr/bin/python3) and xlsx2csv.
"""
import datetime
import os
import random
import shutil
import subprocess
import sys
import time

RUNS = 5
WORDS = ("News Road Weather Country Show Kitchen Football Night Morning Evening Journey "
         "Wildlife Drama Film Live Café Ärger").split()


def make_workbook(path, rows):
    """Typed cells as a preparer's sheet has them: a date cell (dd/mm/yyyy),
    a time cell and a length cell (h:mm), then texts."""
    import openpyxl
    from openpyxl.cell import WriteOnlyCell
    book = openpyxl.Workbook(write_only=True)
    sheet = book.create_sheet("Listings")
    rng = random.Random(7)
    day = datetime.date(2019, 3, 4)
    minute = 0
    for _ in range(rows):
        length = rng.choice((5, 10, 15, 30, 45, 60, 90))
        date = WriteOnlyCell(sheet, day)
        date.number_format = "dd/mm/yyyy"
        start = WriteOnlyCell(sheet, datetime.time(minute // 60, minute % 60))
        start.number_format = "h:mm"
        span = WriteOnlyCell(sheet, datetime.time(length // 60, length % 60))
        span.number_format = "h:mm"
        sheet.append([date, start, span, "Channel %d" % rng.randint(1, 20),
                      " ".join(rng.choice(WORDS) for _ in range(3)), "", ""])
        minute += length
        if minute >= 24 * 60:
            minute -= 24 * 60
            day += datetime.timedelta(days=1)
            if day.year > 2020:  # the host's last year
                day = datetime.date(2019, 1, 1)
    book.save(path)


def measure(command, peak_file):
    """Seconds and peak resident kilobytes of one run. The peak is GNU
    time's: a child of this script starts with the script's own high-water
    mark (openpyxl's), which wait4's ru_maxrss would report instead."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak_file] + command,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit("%s: exit status %d" % (" ".join(command), done.returncode))
    with open(peak_file) as f:
        return seconds, int(f.read().split()[-1])


def main():
    tool = os.path.abspath(sys.argv[1])
    directory = sys.argv[2] if len(sys.argv) > 2 else "/tmp/listings-bench"
    rows = int(sys.argv[3]) if len(sys.argv) > 3 else 50000
    os.makedirs(directory, exist_ok=True)
    book = os.path.join(directory, "workbook-%d.xlsx" % rows)
    if not os.path.exists(book):
        make_workbook(book, rows)
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("/usr/bin/time not found: install Debian's time (scripts/install-deps.sh bench)")
    converter = shutil.which("xlsx2csv")
    if converter is None:
        sys.exit("xlsx2csv not found: install Debian's xlsx2csv (scripts/install-deps.sh bench)")
    out = os.path.join(directory, "workbook-out")
    commands = {
        "listings fix": [tool, "fix", "-q", book, "-o", out + ".tsv"],
        "xlsx2csv": [converter, book, out + ".csv"],
    }
    times = {name: [] for name in commands}
    peaks = {name: 0 for name in commands}
    # Side by side: each round runs both, so both see the same machine.
    for _ in range(RUNS):
        for name, command in commands.items():
            seconds, peak = measure(command, out + ".peak")
            times[name].append(seconds)
            peaks[name] = max(peaks[name], peak)
    median = {name: sorted(t)[len(t) // 2] for name, t in times.items()}
    size = os.path.getsize(book)
    print("workbook: %d rows, %.1f MB (.xlsx)" % (rows, size / 1e6))
    for name in commands:
        print("%-13s %7.3f s (median of %d)  peak %6.1f MB" % (
            name, median[name], RUNS, peaks[name] / 1024))
    ratio = median["listings fix"] / median["xlsx2csv"]
    print("target: workbook fix %.3f of xlsx2csv's time (goal at most 0.25): %s" % (
        ratio, "met" if ratio <= 0.25 else "NOT met"))
    return 0 if ratio <= 0.25 else 1


if __name__ == "__main__":
    sys.exit(main())
