#!/usr/bin/env python3
"""The web page listings.html against the native tool on a 20 MB file:
`listings check --format jsonl` natively, and in headless Chromium the time
from choosing the file to the table shown (the page reads the file, runs
check in its worker and lays the table out), then to everything done
(report, fix and week too); and the page's size, gzip-compressed.

Goals: the check in the page at most 3 times the native tool's; the page
with its WebAssembly at most 2 MB gzip-compressed.

Usage: web_page_bench.py TOOL PAGE [DIR]   (DIR: where the file is
generated, default /tmp/listings-bench). Needs Debian's chromium,
chromium-driver and python3-selenium (run it with /usr/bin/python3).
"""
import gzip
import os
import random
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
import headless_chromium  # noqa: E402

SIZE = 20 * 1000 * 1000
WORDS = ("News Road Weather Country Show Kitchen Football Night Morning Evening Journey "
         "Wildlife Drama Film Live").split()
RUNS = 5


def generate(path):
    """Days of 20 channels, programmes of 5 to 60 minutes, one time in a
    thousand written H:MM (a warning that fix repairs)."""
    rng = random.Random(7)
    size = day = 0
    with open(path, "w", newline="\n") as out:
        while size < SIZE:
            date = "%d/%d/%d" % (1 + day % 28, 1 + day // 28 % 12, 2005 + day // 336)
            for channel in range(20):
                minute = 0
                while minute < 24 * 60:
                    length = min(rng.choice((5, 10, 15, 30, 45, 60)), 24 * 60 - minute)
                    clock = "%02d%02d" % divmod(minute, 60)
                    if rng.random() < 0.001:
                        clock = "%d:%02d" % divmod(minute, 60)
                    line = "%s\t%s\t%d\tChannel %d\t%s\tSigned\t\n" % (
                        date, clock, length, channel + 1,
                        " ".join(rng.choice(WORDS) for _ in range(3)))
                    out.write(line)
                    size += len(line)
                    minute += length
            day += 1


def native(tool, path):
    best = None
    for _ in range(RUNS):
        started = time.perf_counter()
        subprocess.run([tool, "check", "--format", "jsonl", "--", os.path.basename(path)],
                       cwd=os.path.dirname(path), stdout=subprocess.DEVNULL, check=False)
        elapsed = time.perf_counter() - started
        best = elapsed if best is None else min(best, elapsed)
    return best


MARKS = """const o = performance.getEntriesByName('listings-opened')[0];
const c = performance.getEntriesByName('listings-checked')[0];
const d = performance.getEntriesByName('listings-done')[0];
return o && c && d ? [c.startTime - o.startTime, d.startTime - o.startTime] : null;"""


def in_page(page, path):
    with tempfile.TemporaryDirectory() as profile:
        driver = headless_chromium.start(profile)
        try:
            driver.get("file://" + os.path.abspath(page))
            times = []
            for _ in range(RUNS + 1):  # the first run also compiles the module
                driver.execute_script("document.getElementById('file').value = ''")
                driver.find_element("id", "file").send_keys(path)
                deadline = time.time() + 300
                result = None
                while time.time() < deadline and result is None:
                    time.sleep(0.02)
                    result = driver.execute_script(MARKS)
                if result is None:
                    sys.exit("the page did not finish " + path)
                times.append(result)
            return times[0], min(times[1:])
        finally:
            driver.quit()


def main():
    tool, page = os.path.abspath(sys.argv[1]), sys.argv[2]
    work = sys.argv[3] if len(sys.argv) > 3 else "/tmp/listings-bench"
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "web-20MB.tsv")
    if not os.path.exists(path) or os.path.getsize(path) < SIZE:
        generate(path)
    with open(page, "rb") as data:
        raw = data.read()
    packed = len(gzip.compress(raw, 9))
    print("page: %.2f MB, %.2f MB gzip-compressed" % (len(raw) / 1e6, packed / 1e6))
    seconds = native(tool, path)
    print("native check --format jsonl of %.0f MB: %.3f s (best of %d)" %
          (os.path.getsize(path) / 1e6, seconds, RUNS))
    if headless_chromium.missing_programs():
        print("skipped the page: install chromium chromium-driver python3-selenium")
        return
    first, best = in_page(page, path)
    print("in the page: table shown after %.3f s (first, with the module's compilation: %.3f s); "
          "report and fix done after %.3f s (a file this large draws its week on request)" %
          (best[0] / 1000, first[0] / 1000, best[1] / 1000))
    print("target: web page check %.2f x native (goal: at most 3)" % (best[0] / 1000 / seconds))
    print("target: web page size %.2f MB gzip (goal: at most 2)" % (packed / 1e6))


if __name__ == "__main__":
    main()
