#!/usr/bin/env python3
"""The web page listings.html as a preparer uses it, in headless Chromium
driven by Selenium: opened from file://, each fixture (or each export that
LibreOffice and Gnumeric made) chosen through the file input, then

- the table holds, row for row, the diagnostics of `listings check --format
  jsonl` on the same file (line, severity, code, message, what fix does), and
  the downloaded diagnostics, report and fixed file are byte for byte what
  `listings check --format jsonl`, `listings check` and `listings fix -o`
  write (the tool's own output, run now, never a golden copy), the week is
  the page of `listings show --format html`, and the command lines are the
  ones the page says it ran;
- a file with no problem says so, also when dropped on the page; a damaged
  workbook shows one error;
- the controls change the fixed file as the options change fix's result,
  and the sheet named is the one every command reads;
  a file chosen while another is read replaces it;
- no request leaves the page after it has loaded, and the
  Content-Security-Policy refuses one;
- every control has a label and is reached with the keyboard, the text keeps
  a contrast of 4.5:1, and the page never scrolls sideways at 1280 px and at
  390 px (screenshots of both are written as test artefacts);
- the page with its WebAssembly is at most 2 MB gzip-compressed.

Usage: web_page_browser.py [--exports DIR] TOOL PAGE ARTEFACT_DIR FIXTURE...
With --exports, the exports of spreadsheet_exports.py in DIR (where it has
made them) instead of the fixtures, compared as above. Exits 77
(skipped), naming the Debian packages, where Selenium, Chromium or its driver
is missing.
"""
import gzip
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import headless_chromium  # noqa: E402

MAX_GZIP = 2 * 1000 * 1000
TABLE_ROWS = 1000  # the rows the page shows; the downloads have them all
DEFAULTS = {"date-order": "dmy", "line-ends": "keep", "from": "", "to-cp1252": True, "sheet": ""}
failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(tool, args, cwd):
    return subprocess.run([tool] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class Page:
    def __init__(self, driver, url, downloads):
        self.driver = driver
        self.url = url
        self.downloads = downloads
        self.requests = []

    def script(self, text, *args):
        return self.driver.execute_script(text, *args)

    def text(self, element_id):
        return self.script("return document.getElementById(arguments[0]).textContent", element_id)

    def log_requests(self):
        """The requests made since the last call, from the browser's log."""
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            # chrome:// is the browser's own interface (its downloads), not the page.
            if message["method"] == "Network.requestWillBeSent":
                url = message["params"]["request"]["url"]
                if not url.startswith("chrome://"):
                    urls.append(url)
        self.requests += urls
        return urls

    def set_options(self, options):
        self.script("""const o = arguments[0];
          for (const id of ['date-order', 'line-ends', 'from']) {
            const e = document.getElementById(id);
            if (e.value !== o[id]) { e.value = o[id]; e.dispatchEvent(new Event('change')); }
          }
          const c = document.getElementById('to-cp1252');
          if (c.checked !== o['to-cp1252']) { c.checked = o['to-cp1252'];
            c.dispatchEvent(new Event('change')); }
          const s = document.getElementById('sheet');
          if (o.sheet !== undefined && s.value !== o.sheet) {
            s.value = o.sheet; s.dispatchEvent(new Event('change')); }""",
                    options)

    def wait_done(self, what, name=None, timeout=120):
        """The status once the page has finished (with `name`: that file,
        so that a choice whose change event has yet to come is waited for)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            status = self.text("status")
            busy = self.script("return !document.getElementById('progress').hidden")
            if not busy and (status.startswith("Done: " + (name or "")) or
                             "could not" in status or "stopped" in status):
                return status
            time.sleep(0.05)
        expect(False, "%s: the page did not finish in %d s (%r)" % (what, timeout, status))
        return status

    def choose(self, path):
        self.script("performance.clearMarks(); document.getElementById('file').value = ''")
        self.driver.find_element("id", "file").send_keys(path)
        name = os.path.basename(path)
        return self.wait_done(name, name)

    def download(self, button, name):
        """Clicks the button once it can be clicked; the bytes of the file it
        downloads as `name`."""
        target = os.path.join(self.downloads, name)
        if os.path.exists(target):
            os.remove(target)
        # A disabled button takes a click and does nothing, as a person sees.
        deadline = time.time() + 120
        while self.script("return document.getElementById(arguments[0]).disabled", button):
            if time.time() > deadline:
                expect(False, "%s: still disabled after 120 s (%r)" % (button, self.text("status")))
                return None
            time.sleep(0.05)
        # Headless Chromium on a loaded machine now and then drops the second
        # of two downloads in a row, the page done and the button enabled;
        # a second click, as a person would give, then downloads it.
        for wait in (30, 60):
            self.driver.find_element("id", button).click()
            deadline = time.time() + wait
            while time.time() < deadline:
                if os.path.exists(target) and not any(
                        f.endswith(".crdownload") for f in os.listdir(self.downloads)):
                    with open(target, "rb") as data:
                        return data.read()
                time.sleep(0.05)
        expect(False, "%s: no download %s (the folder has %s; the page says %r, the button "
               "is %s)" % (button, name, os.listdir(self.downloads), self.text("status"),
                           "disabled" if self.script(
                               "return document.getElementById(arguments[0]).disabled", button)
                           else "enabled"))
        return None

    def rows(self):
        return self.script("""return Array.from(document.querySelectorAll('#diagnostics tbody tr'))
          .map(r => ({line: +r.dataset.line, code: r.dataset.code, cells:
            Array.from(r.cells).map(c => c.textContent)}));""")

    def commands(self):
        return self.script("""const c = {};
          for (const li of document.querySelectorAll('#commands li'))
            c[li.dataset.kind] = JSON.parse(li.dataset.args);
          return c;""")


def fix_text(fix):
    """What the page's last column says for a diagnostic's `fix`."""
    if fix is None:
        return "nothing: change it in the spreadsheet"
    text = ("writes " + fix["replacement"]) if isinstance(fix.get("replacement"), str) \
        else "repairs it"
    return text + (" (with " if fix["options"] else "")


def fix_args(name, options):
    args = ["fix", "-o", "/work/out/result"]
    if options["to-cp1252"]:
        args.append("--to-cp1252")
    if options["from"]:
        args += ["--from", options["from"]]
    return args + ["--date-order", options["date-order"], "--line-ends", options["line-ends"]] + \
        sheet_args(options) + ["--", name]


def sheet_args(options):
    return ["--sheet", options["sheet"]] if options.get("sheet") else []


def base_of(name):
    return os.path.splitext(name)[0] or name


def fixed_name(name):
    return name if os.path.splitext(name)[1].lower() in (".tsv", ".txt") else base_of(name) + ".txt"


def compare_fix(page, tool, path, options, work):
    """The fixed file the page offers against `listings fix` with the same options."""
    name, folder = os.path.basename(path), os.path.dirname(path)
    args = fix_args(name, options)
    expect(page.commands().get("fix") == args, "%s: fix ran as %r, not %r" %
           (name, page.commands().get("fix"), args))
    result = os.path.join(work, "fixed")
    if os.path.exists(result):
        os.remove(result)
    native = run(tool, [result if a == "/work/out/result" else a for a in args], folder)
    report = (native.stdout + native.stderr).decode("utf-8", "replace").rstrip("\n")
    expect(page.text("fix-report") == report, "%s %s: fix's report differs:\n%s\n---\n%s" %
           (name, options, page.text("fix-report"), report))
    disabled = page.script("return document.getElementById('download-fix').disabled")
    if not os.path.exists(result):
        expect(native.returncode == 2, "%s: fix exited %d and wrote nothing" %
               (name, native.returncode))
        expect(disabled, "%s: fix wrote nothing, yet the page offers a file" % name)
        expect(page.text("fix-summary").startswith("fix wrote nothing"),
               "%s: the page does not say fix wrote nothing" % name)
        return
    with open(result, "rb") as data:
        expected = data.read()
    if expect(not disabled, "%s: fix wrote a file, but the download is disabled" % name):
        got = page.download("download-fix", fixed_name(name))
        expect(got == expected, "%s %s: the downloaded fixed file (%s bytes) is not fix's (%d)" %
               (name, options, None if got is None else len(got), len(expected)))


def compare_file(page, tool, path, work, options=None):
    """One fixture chosen in the page against the tool on the same file; with
    `options`, the file the page has open, as they read it."""
    name, folder = os.path.basename(path), os.path.dirname(path)
    if options is None:
        options = DEFAULTS
        page.set_options(DEFAULTS)
        status = page.choose(path)
        if not expect(status.startswith("Done"), "%s: %s" % (name, status)):
            return None
    commands = page.commands()
    sheet = sheet_args(options)
    jsonl_args = ["check", "--format", "jsonl"] + sheet + ["--", name]
    text_args = ["check"] + sheet + ["--", name]
    expect(commands.get("check") == jsonl_args and commands.get("report") == text_args,
           "%s: the page ran %r" % (name, commands))
    jsonl = run(tool, jsonl_args, folder)
    text = run(tool, text_args, folder)
    items = [json.loads(line) for line in jsonl.stdout.decode("utf-8").splitlines()]
    diagnostics = [i for i in items if i["type"] == "diagnostic"]
    rows = page.rows()
    expect(len(rows) == min(len(diagnostics), TABLE_ROWS), "%s: %d rows for %d diagnostics" %
           (name, len(rows), len(diagnostics)))
    for row, item in zip(rows, diagnostics):
        line = str(item["line"]) if item["line"] > 0 else "file"
        if item.get("cell"):
            line += " (%s)" % item["cell"]
        ok = (row["line"] == item["line"] and row["code"] == item["code"] and
              row["cells"][:3] == [line, item["severity"], item["message"]] and
              row["cells"][3].startswith(fix_text(item["fix"])))
        if not expect(ok, "%s: row %r for %r" % (name, row, item)):
            break
    expect(page.download("download-jsonl", base_of(name) + "-check.jsonl") == jsonl.stdout,
           "%s: the downloaded diagnostics are not check --format jsonl's" % name)
    expect(page.download("download-report", base_of(name) + "-report.txt") == text.stdout,
           "%s: the downloaded report is not check's" % name)
    summary = [line for line in text.stdout.decode("utf-8").splitlines()
               if line.startswith(name + ": ") and
               not line[len(name) + 2:].startswith(("error: ", "warning: ", "note: "))]
    expect(page.text("summary") == "\n".join(summary) or
           (not summary and page.text("summary") == text.stderr.decode().strip()),
           "%s: summary %r, not %r" % (name, page.text("summary"), summary))
    verdict = page.text("verdict")
    if not diagnostics:
        expect(verdict.startswith("No problem found"), "%s: clean, yet %r" % (name, verdict))
    else:
        expect(not verdict.startswith("No problem"), "%s: %r with %d diagnostics" %
               (name, verdict, len(diagnostics)))
    show_args = ["show", "--format", "html"] + sheet + ["--", name]
    expect(commands.get("week") == show_args, "%s: the week drawn by %r" %
           (name, commands.get("week")))
    week = run(tool, show_args, folder).stdout.decode("utf-8")
    expect(page.script("return document.getElementById('week').srcdoc") == week,
           "%s: the week is not show --format html's page" % name)
    compare_fix(page, tool, path, options, work)
    return diagnostics


def options_change_fix(page, tool, path, work):
    """Each control changes the fixed file as its option changes fix's."""
    page.set_options(DEFAULTS)
    page.choose(path)
    for options in ({"date-order": "mdy", "line-ends": "crlf", "from": "", "to-cp1252": True},
                    {"date-order": "ymd", "line-ends": "lf", "from": "tsv", "to-cp1252": False}):
        page.set_options(options)
        time.sleep(0.1)
        page.wait_done("%s %s" % (path, options))
        compare_fix(page, tool, path, options, work)
    page.set_options(DEFAULTS)
    page.wait_done(path)


def second_choice_wins(page, tool, first, second):
    """A file chosen while another is still read: the page ends with the
    second's results alone."""
    page.script("document.getElementById('file').value = ''")
    page.driver.find_element("id", "file").send_keys(first)
    page.script("document.getElementById('file').value = ''")
    page.driver.find_element("id", "file").send_keys(second)
    name = os.path.basename(second)
    status = page.wait_done("%s after %s" % (name, os.path.basename(first)), name)
    expect(status.startswith("Done: " + name), "the second file: %r" % status)
    expect(all(args[-1] == name for args in page.commands().values()),
           "commands after a second choice: %r" % page.commands())
    native = run(tool, ["check", "--format", "jsonl", "--", name], os.path.dirname(second))
    count = native.stdout.count(b'{"type":"diagnostic"')
    expect(len(page.rows()) == min(count, TABLE_ROWS), "the second file: %d rows for %d" %
           (len(page.rows()), count))


def dropped_file(page, path):
    """A file dropped on the page is checked as one chosen."""
    with open(path, "rb") as data:
        content = list(data.read())
    page.script("""const file = new File([new Uint8Array(arguments[0])], arguments[1]);
      const transfer = new DataTransfer();
      transfer.items.add(file);
      for (const type of ['dragover', 'drop'])
        document.body.dispatchEvent(new DragEvent(type, {dataTransfer: transfer, bubbles: true,
                                                         cancelable: true}));""",
                content, "dropped-" + os.path.basename(path))
    status = page.wait_done("dropped " + path, "dropped-" + os.path.basename(path))
    expect(status.startswith("Done: dropped-"), "a dropped file: %r" % status)
    expect(page.text("verdict").startswith("No problem found"),
           "a dropped clean file: %r" % page.text("verdict"))


def workbook_sheet(page, tool, work):
    """The sheet named in the page is the one read, by every command."""
    import openpyxl
    path = os.path.join(work, "two-sheets.xlsx")
    book = openpyxl.Workbook()
    book.active.title = "Notes"
    book.active.append(["Made for the week of 1 April"])
    week = book.create_sheet("Week")
    for row in (["1/4/2019", "0600", "30", "BBC One", "Breakfast", "", ""],
                ["1/4/2019", "6:30", "30", "BBC One", "News", "", ""]):
        week.append(row)
    book.save(path)
    compare_file(page, tool, path, work)
    options = dict(DEFAULTS, sheet="Week")
    page.set_options(options)
    page.wait_done("sheet Week", os.path.basename(path))
    expect("--sheet" in page.commands().get("check", []), "the sheet is not passed on: %r" %
           page.commands())
    diagnostics = compare_file(page, tool, path, work, options)
    expect(any(d.get("cell") == "Week!B2" for d in diagnostics or []),
           "sheet Week: %r" % diagnostics)
    page.set_options(DEFAULTS)
    page.wait_done("the first sheet again", os.path.basename(path))


def damaged_workbook(page, tool, work):
    """A workbook cut short shows one error, the tool's."""
    good = os.path.join(work, "book.xlsx")
    with zipfile.ZipFile(good, "w", zipfile.ZIP_DEFLATED) as book:
        book.writestr("[Content_Types].xml", "<Types/>" * 200)
        book.writestr("xl/workbook.xml", "<workbook/>" * 200)
    damaged = os.path.join(work, "damaged.xlsx")
    with open(good, "rb") as data, open(damaged, "wb") as out:
        out.write(data.read()[:300])
    diagnostics = compare_file(page, tool, damaged, work)
    if diagnostics is None:
        return
    reads_workbooks = b"--sheet" in run(tool, ["check", "--help"], work).stdout
    if reads_workbooks:
        errors = [r for r in page.rows() if r["cells"][1] == "error"]
        expect(len(page.rows()) == 1 and len(errors) == 1,
               "damaged workbook: %d rows, %d errors" % (len(page.rows()), len(errors)))


CONTRAST = """function rgb(c) { return c.match(/[\\d.]+/g).slice(0, 4).map(Number); }
function lum(v) {
  v = v.slice(0, 3).map(x => { x = x / 255;
    return x <= 0.03928 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4); });
  return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
}
function background(e) {
  for (; e; e = e.parentElement) {
    const c = rgb(getComputedStyle(e).backgroundColor);
    if (c.length < 4 || c[3] > 0) return c;
  }
  return [255, 255, 255];
}
const worst = [];
for (const e of document.querySelectorAll('body *')) {
  if (e.closest('[hidden]') || !e.offsetParent) continue;
  const own = Array.from(e.childNodes).some(n => n.nodeType === 3 && n.textContent.trim());
  if (!own) continue;
  const a = lum(rgb(getComputedStyle(e).color)), b = lum(background(e));
  const ratio = (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
  if (ratio < 4.5) worst.push(e.tagName + '#' + e.id + ': ' + ratio.toFixed(2));
}
return worst;"""

UNLABELLED = """return Array.from(document.querySelectorAll('input, select, button, iframe, [tabindex]'))
  .filter(e => !(e.labels && e.labels.length) && !e.getAttribute('aria-label') &&
               !e.getAttribute('aria-labelledby') && !e.title && !e.textContent.trim())
  .map(e => e.tagName + '#' + e.id);"""


def accessibility(page, artefacts):
    driver = page.driver
    expect(page.script(UNLABELLED) == [], "controls without a label: %s" % page.script(UNLABELLED))
    # The keyboard reaches every control of the form, in order.
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    # From the top, as a page just opened.
    page.script("""const h = document.querySelector('h1'); h.tabIndex = -1; h.focus();
      h.removeAttribute('tabindex'); window.scrollTo(0, 0)""")
    reached = []
    for _ in range(14):
        ActionChains(driver).send_keys(Keys.TAB).perform()
        reached.append(page.script("return document.activeElement.id"))
    controls = ["file", "sheet", "date-order", "line-ends", "from", "to-cp1252", "download-fix",
                "download-report", "download-jsonl"]
    order = [i for i in reached if i in controls]
    expect(order[:len(controls)] == controls, "the keyboard reaches %r" % reached)
    # A control worked from the keyboard: the date order, chosen with the arrows.
    driver.find_element("id", "date-order").send_keys(Keys.DOWN)
    expect(page.script("return document.getElementById('date-order').value") == "mdy",
           "the date order does not change from the keyboard")
    page.wait_done("date order from the keyboard")
    page.set_options(DEFAULTS)
    page.wait_done("options back")
    for width, shot in ((1280, "web_page.png"), (390, "web_page_phone.png")):
        driver.set_window_size(width, 1000)
        time.sleep(0.3)
        overflow = page.script(
            "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
        expect(overflow <= 0, "at %d px the page scrolls sideways by %d px" % (width, overflow))
        expect(page.script(CONTRAST) == [], "at %d px, text below 4.5:1: %s" %
               (width, page.script(CONTRAST)))
        expect(driver.save_screenshot(os.path.join(artefacts, shot)), "no screenshot " + shot)
    driver.set_window_size(1280, 1000)


def no_network(page):
    """Nothing but the page's own blob: and data: URLs is requested after
    load, and the policy refuses a request to this machine."""
    after = [u for u in page.requests if not u.startswith(("blob:", "data:"))]
    expect(after == [], "requests after load: %s" % after[:5])
    page.driver.set_script_timeout(30)
    refused = page.driver.execute_async_script("""const done = arguments[arguments.length - 1];
      // The policy's report comes as an event, soon after the fetch fails.
      document.addEventListener('securitypolicyviolation', e => done(e.violatedDirective));
      fetch('http://127.0.0.1:9/').then(() => done('fetched'), () => {});
      setTimeout(() => done(null), 20000);""")
    expect(refused is not None and refused.startswith(("connect-src", "default-src")),
           "a fetch is not refused by the page's policy: %r" % refused)


def exports_in(folder):
    """The text exports spreadsheet_exports.py made with LibreOffice and
    Gnumeric (not what fix made of them), where that test has run."""
    found = []
    for program in ("libreoffice", "gnumeric"):
        for root, _, files in os.walk(os.path.join(folder, program)):
            found += [os.path.join(root, f) for f in files if f.endswith((".csv", ".txt"))]
    return sorted(found)


def main():
    args = sys.argv[1:]
    exports = None
    if args[0] == "--exports":
        exports = exports_in(args[1])
        expect(exports, "no exports in " + args[1])
        args = args[2:]
    tool, page_path, artefacts = args[0], args[1], args[2]
    fixtures = [os.path.abspath(f) for f in args[3:]]
    headless_chromium.skip_unless_available()
    os.makedirs(artefacts, exist_ok=True)
    with open(page_path, "rb") as data:
        size = len(gzip.compress(data.read(), 9))
    expect(size <= MAX_GZIP, "the page is %d bytes gzip-compressed, over %d" % (size, MAX_GZIP))
    tool = os.path.abspath(tool)
    with tempfile.TemporaryDirectory() as work:
        downloads = os.path.join(work, "downloads")
        os.makedirs(downloads)
        driver = headless_chromium.start(os.path.join(work, "profile"), downloads=downloads,
                                         network_log=True)
        try:
            page = Page(driver, "file://" + os.path.abspath(page_path), downloads)
            driver.get(page.url)
            loaded = page.log_requests()
            expect(page.url in loaded, "the page loads as %s" % loaded[:3])
            page.requests = []  # from here on, the page has loaded
            checked = 0
            for path in fixtures + (exports or []):
                if compare_file(page, tool, path, work) is not None:
                    checked += 1
                page.log_requests()
            if exports is not None:
                # The exports alone: what follows is the fixtures' run.
                page.log_requests()
                no_network(page)
                return finish(checked, exports, size, artefacts)
            mdy = [f for f in fixtures if os.path.basename(f) == "mdy_week.tsv"]
            if expect(mdy, "no mdy_week.tsv among the fixtures"):
                options_change_fix(page, tool, mdy[0], work)
            sample = [f for f in fixtures if os.path.basename(f) == "sample.tsv"]
            if expect(sample and mdy, "no sample.tsv among the fixtures"):
                second_choice_wins(page, tool, sample[0], mdy[0])
            clean = [f for f in fixtures if os.path.basename(f) == "clean.tsv"]
            if expect(clean, "no clean.tsv among the fixtures"):
                dropped_file(page, clean[0])
            workbook_sheet(page, tool, work)
            damaged_workbook(page, tool, work)
            # A file fix can write, so that every control is there to reach
            # (a damaged workbook leaves the fixed file's download off).
            if fixtures:
                compare_file(page, tool, fixtures[0], work)
            accessibility(page, artefacts)
            page.log_requests()
            # The page's own work breaks no rule of its policy and logs no error.
            errors = [e["message"] for e in driver.get_log("browser") if e["level"] == "SEVERE"]
            expect(errors == [], "errors in the browser's console: %s" % errors[:3])
            no_network(page)
        finally:
            driver.quit()
    finish(checked, [], size, artefacts)


def finish(checked, exports, size, artefacts):
    if failures:
        print("\n".join(failures[:40]))
        sys.exit("%d failures" % len(failures))
    print("web page: %d files (%d of them LibreOffice's and Gnumeric's exports) checked and "
          "fixed as the tool does, byte for byte; page %d bytes gzip-compressed; screenshots "
          "in %s" % (checked, len(exports), size, artefacts))


if __name__ == "__main__":
    main()
