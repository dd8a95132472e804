#!/usr/bin/env python3
"""The HTML page of a week of 20 channels: its size, the tool's time to
write it, and how long headless Chromium takes to load and lay it out.

Usage: html_page_bench.py TOOL [DIR]   (DIR: where the week is generated,
default /tmp/listings-bench). Needs Debian's chromium, chromium-driver and
python3-selenium for the browser's figure (run it with /usr/bin/python3).
"""
import os
import random
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
import headless_chromium  # noqa: E402

CHANNELS = 20
DAYS = 7
WORDS = ("News Road Weather Country Show Kitchen Football Night Morning Evening Journey "
         "Wildlife Drama Film Live").split()


def week(path):
    """20 channels, each filled from 00:00 to 24:00 for 7 days with
    programmes of 5 to 15 minutes: about 20,000 programmes."""
    rng = random.Random(7)
    count = 0
    with open(path, "w", newline="\n") as out:
        for day in range(1, DAYS + 1):
            for channel in range(CHANNELS):
                minute = 0
                while minute < 24 * 60:
                    length = min(rng.choice((5, 5, 10, 10, 15)), 24 * 60 - minute)
                    out.write("%d/3/2019\t%02d%02d\t%d\tChannel %d\t%s\t\t\n" %
                              (day, minute // 60, minute % 60, length, channel + 1,
                               " ".join(rng.choice(WORDS) for _ in range(3))))
                    minute += length
                    count += 1
    return count


def main():
    tool = sys.argv[1]
    work = sys.argv[2] if len(sys.argv) > 2 else "/tmp/listings-bench"
    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "week-20-channels.tsv")
    page = os.path.join(work, "week-20-channels.html")
    count = week(source)
    best = None
    for _ in range(5):
        started = time.perf_counter()
        with open(page, "wb") as out:
            # The file named as a user names it, from its folder: every block
            # holds its FILE:LINE.
            subprocess.run([os.path.abspath(tool), "show", "--format", "html",
                            os.path.basename(source)], stdout=out, check=True, cwd=work)
        elapsed = time.perf_counter() - started
        best = elapsed if best is None else min(best, elapsed)
    size = os.path.getsize(page)
    print("week of %d channels: %d programmes, page %.2f MB (goal: under 5 MB), written in %.3f s"
          % (CHANNELS, count, size / 1e6, best))
    try:
        import selenium  # noqa: F401
    except ImportError:
        print("browser: skipped, python3-selenium is not installed")
        return
    if headless_chromium.missing_programs():
        print("browser: skipped, chromium or chromium-driver is not installed")
        return
    with tempfile.TemporaryDirectory() as profile:
        driver = headless_chromium.start(profile)
        try:
            times = []
            for _ in range(3):
                driver.get("file://" + os.path.abspath(page))
                # From the start of the navigation to the page laid out.
                times.append(driver.execute_script(
                    "document.body.getBoundingClientRect();"
                    "const t = performance.timing;"
                    "return (Math.max(t.loadEventEnd, t.domComplete) - t.navigationStart) / 1000;"))
            blocks = driver.execute_script("return document.querySelectorAll('.p[data-line]').length")
        finally:
            driver.quit()
    print("browser: %d blocks, loaded and laid out in %.3f s (fastest of 3; goal: under 2 s)"
          % (blocks, min(times)))


if __name__ == "__main__":
    main()
