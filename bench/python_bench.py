"""The Python package's read against Python's csv module, on the same file.

Times, fastest of --runs, each way of reading every record of FILE:
  csv rows          csv.reader's rows of the file, nothing converted;
  csv + conversion  the same rows made into what ListingsFile yields: the date
                    and time into a datetime, the duration into an int and a
                    timedelta, the texts trimmed, all in a Programme;
  ListingsFile      the package's reader, a Programme per record.
Then the growth of peak resident memory of one ListingsFile read, in a fresh
process, against the file's size. Prints a `target:` line per goal.

Usage: python_bench.py [--runs N] FILE
"""

import argparse
import csv
import os
import subprocess
import sys
import time
from datetime import datetime, timedelta

import listings

ENCODING = "cp1252"
ERRORS = "surrogateescape"


def csv_rows(path):
    count = 0
    with open(path, newline="", encoding=ENCODING, errors=ERRORS) as f:
        for _ in csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE):
            count += 1
    return count


def csv_converted(path):
    programme = listings.Programme
    count = 0
    with open(path, newline="", encoding=ENCODING, errors=ERRORS) as f:
        for row in csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE):
            day, month, year = row[0].split("/")
            time_of_day = int(row[1])
            duration = int(row[2])
            programme(count + 1, None,
                      datetime(int(year), int(month), int(day), time_of_day // 100,
                               time_of_day % 100),
                      duration, timedelta(minutes=duration), row[3].strip(" "),
                      row[4].strip(" "), row[5].strip(" "), row[6].strip(" "))
            count += 1
    return count


def listings_file(path):
    count = 0
    with listings.ListingsFile(path) as f:
        for _ in f:
            count += 1
    return count


def fastest(read, path, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        count = read(path)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, count


def peak_growth(path):
    """Peak resident memory of a read in a fresh process, less its peak
    before the read, in bytes: VmHWM, the peak of the process's own memory
    (ru_maxrss would carry the parent's peak over the exec)."""
    code = ("import listings\n"
            "def peak():\n"
            "    with open('/proc/self/status') as status:\n"
            "        for line in status:\n"
            "            if line.startswith('VmHWM:'):\n"
            "                return int(line.split()[1]) * 1024\n"
            "before = peak()\n"
            "with listings.ListingsFile(%r) as f:\n"
            "    for p in f: pass\n"
            "print(peak() - before)\n" % path)
    done = subprocess.run([sys.executable, "-c", code], check=True, stdout=subprocess.PIPE)
    return int(done.stdout)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("file")
    args = parser.parse_args()
    size = os.path.getsize(args.file)
    label = os.path.splitext(os.path.basename(args.file))[0]

    times = {}
    for name, read in (("csv rows", csv_rows), ("csv + conversion", csv_converted),
                       ("ListingsFile", listings_file)):
        times[name], count = fastest(read, args.file, args.runs)
        print("%-18s %8.3f s  %9d records  %6.0f ns a record" %
              (name, times[name], count, times[name] / count * 1e9))
    rows = times["ListingsFile"] / times["csv rows"]
    converted = times["ListingsFile"] / times["csv + conversion"]
    growth = peak_growth(args.file)
    print("ListingsFile peak memory growth: %d bytes (file %d bytes)" % (growth, size))
    bound = size + 16 * 1024 * 1024
    target("%s Python ListingsFile / csv rows" % label, "%.2f" % rows, "<= 1.0", rows <= 1.0)
    target("%s Python ListingsFile / csv converted" % label, "%.2f" % converted, "<= 0.5",
           converted <= 0.5)
    target("%s Python ListingsFile peak memory" % label,
           "%.1f MiB, the file %.1f MiB" % (growth / 1048576, size / 1048576), "<= file + 16 MiB",
           growth <= bound)


def target(what, figure, goal, met):
    """One figure beside its goal, as the other benchmarks print theirs."""
    print("target: %-44s %-34s %-24s %s" % (what, figure, goal, "met" if met else "NOT MET"))

if __name__ == "__main__":
    main()
