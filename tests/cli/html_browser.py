#!/usr/bin/env python3
"""show --format html in a real browser: headless Chromium driven by Selenium.

- the sample's page has one programme block per good record, each with the
  record's title, line and channel, and a height proportional to its length
  (within a pixel); a screenshot of it is written as a test artefact;
- in a fixture with an overlap and a duplicate, the blocks involved and a
  band are marked;
- at 1280 px and at a phone's width the page never scrolls sideways as a
  whole (the grid scrolls in its box), and the blocks' text keeps contrast;
- at a phone's width (390 px) no word of a title or a channel is broken
  inside, a 30-minute programme's block shows its time whole, and a block
  shows its FILE:LINE once focused (a tap), with no pointer to hover;
- with several files each block names its file; counts of one are singular.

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
  line: +e.dataset.line, channel: e.closest('.col').dataset.channel, minutes: +e.dataset.minutes,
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


# Words broken inside: a word of a title or a channel's name whose letters
# lie on more than one line.
BROKEN_WORDS = """const broken = [];
for (const e of document.querySelectorAll('.p b, .ch')) {
  const node = e.firstChild;
  if (!node || node.nodeType !== 3) continue;
  const text = node.textContent;
  const re = /\\S+/g;
  let m;
  while ((m = re.exec(text)) !== null) {
    const r = document.createRange();
    r.setStart(node, m.index);
    r.setEnd(node, m.index + m[0].length);
    const tops = new Set(Array.from(r.getClientRects()).map(q => Math.round(q.top)));
    if (tops.size > 1) broken.push(m[0]);
  }
}
return broken;"""

# The blocks of 30-minute programmes whose time (the block's first text,
# "06:00–06:30") is cut off or not there.
CUT_TIMES = """return Array.from(document.querySelectorAll('.p[data-minutes="30"]')).filter(e => {
  const node = e.firstChild;
  if (!node || node.nodeType !== 3 || !/^\\d\\d:\\d\\d\u2013\\d\\d:\\d\\d$/.test(node.textContent))
    return true;
  const r = document.createRange();
  r.selectNodeContents(node);
  const b = e.getBoundingClientRect(), parts = Array.from(r.getClientRects());
  return parts.length === 0 || parts.some(t => t.bottom > b.bottom + 0.5 ||
    t.right > b.right + 0.5 || t.height === 0);
}).map(e => +e.dataset.line);"""


def phone(driver, tool, work):
    driver.get(page(tool, ["../../examples/sample.tsv"], os.path.join(work, "phone.html")))
    driver.set_window_size(390, 900)
    broken = driver.execute_script(BROKEN_WORDS)
    expect(not broken, "sample at 390 px: words broken inside: %s" % broken[:5])
    cut = driver.execute_script(CUT_TIMES)
    expect(not cut, "sample at 390 px: the time of 30-minute programmes cut off: lines %s" % cut[:5])
    # A tap focuses a block: it opens to show its FILE:LINE under its text.
    shown = driver.execute_script(
        "const e = document.querySelector('.p[data-line]');"
        "e.focus();"
        "const at = getComputedStyle(e, '::after'), text = document.createRange();"
        "text.selectNodeContents(e);"
        # The line under the block's own text, where the generated text lies.
        "return [e.dataset.line, at.display, at.content, getComputedStyle(e).overflow,"
        " e.getBoundingClientRect().bottom - text.getBoundingClientRect().bottom,"
        " document.activeElement === e];")
    expect(shown[1] == "block" and shown[2].endswith('sample.tsv:%s"' % shown[0]) and
           shown[3] == "visible" and shown[4] >= 10 and shown[5],
           "sample at 390 px: a focused block does not show its FILE:LINE: %s" % shown)
    # Not focused, it does not.
    hidden = driver.execute_script(
        "const e = document.querySelectorAll('.p[data-line]')[1];"
        "return getComputedStyle(e, '::after').content;")
    expect(hidden in ("none", "normal"), "sample: an unfocused block shows %r" % hidden)
    driver.set_window_size(1280, 1000)
    # Several files: each block names its own.
    driver.get(page(tool, ["input/schedule_week_a.tsv", "input/schedule_week_b.tsv"],
                    os.path.join(work, "two.html")))
    named = driver.execute_script(
        "return Array.from(document.querySelectorAll('.p[data-line]')).map(e => {"
        " const f = e.querySelector('.f'); return [e.title, f ? f.textContent : ''];});")
    expect(named and all(title.startswith(f + ":") for title, f in named if f) and
           all(f for _, f in named), "two files: blocks without their file: %s" % named[:3])
    # One channel, one day, one programme: singular.
    one = os.path.join(work, "one.tsv")
    with open(one, "wb") as f:
        f.write(b"4/3/2019\t0600\t30\tBBC One\tBreakfast\t\t\n")
    driver.get(page(tool, [one], os.path.join(work, "one.html")))
    summary = driver.execute_script("return document.querySelector('header p').textContent")
    expect(summary.startswith("1 programme on 1 channel over 1 day; 0 schedule warnings"),
           "one programme: %r" % summary)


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
    headless_chromium.skip_unless_available()
    os.makedirs(artefacts, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        driver = headless_chromium.start(os.path.join(work, "profile"))
        try:
            sample(driver, tool, work, artefacts)
            phone(driver, tool, work)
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
