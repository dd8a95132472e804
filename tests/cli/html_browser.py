#!/usr/bin/env python3
"""show --format html in a real browser: headless Chromium driven by Selenium.

- the sample's page has one programme block per good record, each with the
  record's title, line and channel, and a height proportional to its length
  (within a pixel); a screenshot of it is written as a test artefact;
- in a fixture with an overlap and a duplicate, the blocks involved and a
  band are marked;
- at 1280 px and at a phone's width the page never scrolls sideways as a
  whole (the grid scrolls in its box), and the blocks' text keeps contrast.

Usage: html_browser.py TOOL ARTEFACT_DIR. Exits 77 (skipped), naming the
Debian packages, where Selenium, Chromium or its driver is missing.
"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import headless_chromium  # noqa: E402

SKIP = 77
PACKAGES = "python3-selenium chromium chromium-driver (scripts/install-deps.sh test)"
PIXELS_PER_MINUTE = 2
failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def page(tool, args, path):
    done = subprocess.run([tool, "show", "--format", "html"] + args, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    expect(done.returncode in (0, 1), "%s: exit %d" % (args, done.returncode))
    with open(path, "wb") as out:
        out.write(done.stdout)
    return "file://" + os.path.abspath(path)


BLOCKS = """return Array.from(document.querySelectorAll('.p[data-line]')).map(e => ({
  line: +e.dataset.line, channel: e.dataset.channel, minutes: +e.dataset.minutes,
  title: e.querySelector('b').textContent, height: e.getBoundingClientRect().height,
  classes: e.className, hover: e.title}));"""

CONTRAST = """function lum(c) {
  const v = c.match(/[\\d.]+/g).slice(0, 3).map(x => {
    x = x / 255; return x <= 0.03928 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4); });
  return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
}
return Array.from(document.querySelectorAll('.p')).slice(0, 200).map(e => {
  const s = getComputedStyle(e), a = lum(s.color), b = lum(s.backgroundColor);
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
});"""


def sample(driver, tool, work, artefacts):
    records = [json.loads(line) for line in subprocess.run(
        [tool, "show", "--format", "jsonl", "../../examples/sample.tsv"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.splitlines()]
    driver.get(page(tool, ["../../examples/sample.tsv"], os.path.join(work, "sample.html")))
    blocks = driver.execute_script(BLOCKS)
    expect(len(blocks) == len(records) and len(records) > 0,
           "sample: %d blocks for %d good records" % (len(blocks), len(records)))
    by_line = {b["line"]: b for b in blocks}
    for r in records:
        b = by_line.get(r["line"])
        if b is None:
            expect(False, "sample: no block for line %d" % r["line"])
            continue
        expect(b["title"] == r["column5"], "line %d: title %r, not %r" %
               (r["line"], b["title"], r["column5"]))
        expect(b["channel"] == r["column4"], "line %d: channel %r" % (r["line"], b["channel"]))
        expect(b["hover"].endswith("sample.tsv:%d" % r["line"]), "line %d: title attribute %r" %
               (r["line"], b["hover"]))
        expect(abs(b["height"] - r["duration"] * PIXELS_PER_MINUTE) <= 1,
               "line %d: %d minutes drawn %.1f px high" % (r["line"], r["duration"], b["height"]))
    expect(len(driver.find_elements("css selector", "ol.rejected li")) == 3,
           "sample: the three rejected lines are not listed")
    for width in (1280, 390):
        driver.set_window_size(width, 900)
        overflow = driver.execute_script(
            "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
        expect(overflow <= 0, "sample at %d px: the page scrolls sideways by %d px" %
               (width, overflow))
        ratios = driver.execute_script(CONTRAST)
        expect(ratios and min(ratios) >= 4.5, "sample at %d px: text contrast %.2f" %
               (width, min(ratios or [0])))
    driver.set_window_size(1280, 1000)
    shot = os.path.join(artefacts, "html_sample.png")
    expect(driver.save_screenshot(shot), "no screenshot written to " + shot)
    driver.set_window_size(390, 900)
    driver.save_screenshot(os.path.join(artefacts, "html_sample_phone.png"))
    driver.set_window_size(1280, 1000)


def problems(driver, tool, work):
    driver.get(page(tool, ["input/schedule_problems.tsv"], os.path.join(work, "problems.html")))
    blocks = {b["line"]: b for b in driver.execute_script(BLOCKS)}
    for line in (2, 3, 9):
        expect("overlap" in blocks.get(line, {}).get("classes", ""),
               "problems: line %d is not marked as an overlap" % line)
    for line in (5, 6):
        expect("dup" in blocks.get(line, {}).get("classes", ""),
               "problems: line %d is not marked as a duplicate" % line)
    expect("overlap" not in blocks.get(1, {}).get("classes", "x"),
           "problems: line 1 is marked, yet overlaps nothing")
    bands = driver.execute_script(
        "return Array.from(document.querySelectorAll('.col[data-channel=\"BBC One\"] "
        ".band.overlap')).map(e => e.getBoundingClientRect().height)")
    expect(len(bands) == 2 and all(h > 0 for h in bands), "problems: overlap bands %s" % bands)
    # The two lines of BBC One at 07:00 and 07:15 stand side by side.
    news, live = blocks.get(2), blocks.get(3)
    if news and live:
        rects = driver.execute_script(
            "return [2, 3].map(n => document.querySelector('.p[data-line=\"' + n + '\"]')"
            ".getBoundingClientRect().left)")
        expect(rects[0] != rects[1], "problems: overlapping blocks drawn over each other")


def main():
    tool, artefacts = sys.argv[1], sys.argv[2]
    try:
        import selenium  # noqa: F401
    except ImportError:
        print("skipped: Selenium is not installed; install " + PACKAGES)
        sys.exit(SKIP)
    missing = headless_chromium.missing_programs()
    if missing:
        print("skipped: %s not found; install %s" % (", ".join(missing), PACKAGES))
        sys.exit(SKIP)
    os.makedirs(artefacts, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        driver = headless_chromium.start(os.path.join(work, "profile"))
        try:
            sample(driver, tool, work, artefacts)
            problems(driver, tool, work)
        finally:
            driver.quit()
    if failures:
        print("\n".join(failures[:50]))
        sys.exit("%d failures" % len(failures))
    print("html page: blocks, heights, marks and layout as drawn by Chromium; screenshot in " +
          os.path.join(artefacts, "html_sample.png"))


if __name__ == "__main__":
    main()
