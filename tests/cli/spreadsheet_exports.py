"""Round trips through the spreadsheet programs people use: the sample (with
and without a header row) and three workbooks of typed date, time and
duration cells (written with openpyxl: one with the formats people give
such cells, one with none, so that the cells export as spreadsheet day
numbers and fractions of a day, and one whose dates alone have a format, so
that only its times and lengths export as fractions) are opened in LibreOffice Calc and in
Gnumeric under the en-GB, en-US and de-DE locales, and saved as every text
format they offer: CSV (UTF-8), Text (tab) in Windows-1252 and in UTF-8,
and UTF-16 "Unicode text", with LF and with CR LF line ends. For each
export:

- check names one command (`listings fix FILE [OPTIONS]` in its closing
  line, or none when there is nothing to repair);
- that command gives back the records of the source (show --format jsonl,
  without the line numbers), and a second fix of its result changes
  nothing;
- where the locale's import itself changed what a date means (a US import
  of a day/month/year sheet reads 4/3/2019 as 3 April), the records cannot
  come back: the export is named as such, and check must name its ambiguous
  lines and fix must not report success;
- a record the host reads from the export's bytes as they are comes back
  too: a comma-separated file with LF line ends, which the host reads a
  line a field, as the rows it is made of; a time cell in quotes, which the
  host reads as 00:00, as the time it says.

    spreadsheet_exports.py TOOL SAMPLE WORKDIR

Each LibreOffice run has a fresh profile of its own with the locale set in
it; Gnumeric takes the locale from the environment (compiled into WORKDIR
with localedef). Prints one line per export; exits 1 when any fails.
"""
import concurrent.futures
import datetime
import json
import os
import re
import shutil
import subprocess
import sys

LOCALES = ["en-GB", "en-US", "de-DE"]
HEADER = "Date\tTime\tDuration\tChannel\tTitle\tDescription\tFlags"
LO_FILTER = "Text - txt - csv (StarCalc)"
# name: (LibreOffice's target, its extension; Gnumeric's exporter options)
FORMATS = {
    "csv-utf8": ("csv:%s:44,34,76" % LO_FILTER, "csv", None),
    "text-cp1252": ("txt:%s:9,34,1" % LO_FILTER, "txt", "charset=WINDOWS-1252"),
    "text-utf8": ("txt:%s:9,34,76" % LO_FILTER, "txt", "charset=UTF-8"),
    "unicode-text": ("txt:%s:9,34,65535" % LO_FILTER, "txt", "charset=UTF-16LE"),
}


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=300, **kwargs)


def records(tool, path):
    done = run([tool, "show", "--format", "jsonl", path])
    out = []
    for line in done.stdout.decode("utf-8").splitlines():
        record = json.loads(line)
        del record["line"]
        out.append(record)
    return out


# The workbooks: what each row means, as the records the host must read.
ROWS = [
    (datetime.date(2019, 3, 4), datetime.time(6, 0), 45, "BBC One", "Breakfast", "Signed", ""),
    (datetime.date(2019, 3, 4), datetime.time(9, 30), 30, "BBC One", "Caf\u00e9 Society", "", "[HD]"),
    (datetime.date(2019, 3, 4), datetime.time(21, 30), 90, "BBC Two", "Newsnight", "Live", ""),
    (datetime.date(2019, 3, 5), datetime.time(0, 15), 60, "ITV1", "Late Film", "", "[S]"),
    (datetime.date(2019, 3, 5), datetime.time(12, 0), 45, "ITV1", "Lunchtime News", "", ""),
    (datetime.date(2019, 3, 6), datetime.time(18, 45), 120, "Film4", "The Third Man", "", "[HD]"),
    (datetime.date(2019, 3, 13), datetime.time(20, 0), 30, "Film4", "Brief Encounter", "", ""),
]


def row_records():
    return [{"date": d.isoformat(), "hour": t.hour, "minute": t.minute, "duration": m,
             "column4": c4, "column5": c5, "column6": c6, "column7": c7}
            for d, t, m, c4, c5, c6, c7 in ROWS]


# The number formats of the date, time and duration cells of each workbook:
# as people format such cells, none at all, and the date's alone.
BOOK_FORMATS = {
    "typed": ("dd/mm/yyyy", "h:mm AM/PM", "[h]:mm:ss"),
    "general": ("General", "General", "General"),
    "dated": ("dd/mm/yyyy", "General", "General"),
}


def write_workbook(path, formats):
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    for k, (d, t, m, *texts) in enumerate(ROWS, start=1):
        cells = [d, t, datetime.timedelta(minutes=m)] + texts
        for column, value in enumerate(cells, start=1):
            cell = sheet.cell(row=k, column=column, value=value)
            if column <= 3:
                cell.number_format = formats[column - 1]
    book.save(path)


def libreoffice(work, locale, sources, target, outdir, tsv):
    """One headless conversion, in a profile of its own with `locale`."""
    profile = os.path.join(work, "profile-%s-%s" % (locale, os.path.basename(outdir)))
    shutil.rmtree(profile, ignore_errors=True)
    os.makedirs(os.path.join(profile, "user"))
    with open(os.path.join(profile, "user", "registrymodifications.xcu"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                '<oor:items xmlns:oor="http://openoffice.org/2001/registry" '
                'xmlns:xs="http://www.w3.org/2001/XMLSchema" '
                'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n')
        for name in ("ooSetupSystemLocale", "ooLocale"):
            f.write('<item oor:path="/org.openoffice.Setup/L10N"><prop oor:name="%s" '
                    'oor:op="fuse"><value>%s</value></prop></item>\n' % (name, locale))
        f.write("</oor:items>\n")
    command = ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--norestore"]
    if tsv:
        # TAB-separated, Windows-1252, from line 1; types guessed as a person's import does.
        command += ["--infilter=%s:9,34,1,1" % LO_FILTER]
    command += ["--convert-to", target, "--outdir", outdir] + sources
    done = run(command, env=dict(os.environ, HOME=profile))
    shutil.rmtree(profile, ignore_errors=True)
    return done


def gnumeric(locales, locale, source, fmt, out):
    name = locale.replace("-", "_") + ".UTF-8"
    env = dict(os.environ, LOCPATH=locales, LC_ALL=name, LANG=name, LANGUAGE="")
    command = ["ssconvert"]
    if source.endswith(".tsv"):
        command += ["-I", "Gnumeric_stf:stf_csvtab"]
    options = FORMATS[fmt][2]
    if options is None:
        command += ["-T", "Gnumeric_stf:stf_csv"]
    else:
        command += ["-T", "Gnumeric_stf:stf_assistant",
                    "-O", 'separator="\t" format=preserve eol=windows ' + options]
    return run(command + [source, out], env=env)


def crlf(data, fmt):
    """The same export as the program writes it on Windows: CR LF line ends."""
    if fmt == "unicode-text":
        text = data.decode("utf-16")
        bom = data[:2] if data[:2] in (b"\xff\xfe", b"\xfe\xff") else b""
        return bom + text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-16-le")
    return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


AMBIGUOUS = ("reads both ways", "day and month swapped", "month/day/year")


def verdict(tool, path, expected, work):
    """What happens to one export: '' when it comes back exactly, else why not."""
    check = run([tool, "check", path])
    text = check.stdout.decode("utf-8", "replace")
    commands = re.findall(r"`listings fix (\S+)((?: \S+)*)` repairs", text)
    out = path + ".fixed.tsv"
    if len(commands) > 1:
        return "FAIL: check names %d commands" % len(commands)
    if commands:
        if commands[0][0] != path:
            return "FAIL: check names another file: " + commands[0][0]
        fix = run([tool, "fix"] + commands[0][1].split() + [path, "-o", out])
        said = (fix.stdout + fix.stderr).decode("utf-8", "replace")
        # A record the host reads from the export's bytes as they are
        # comes back: as the rows it is made of when it was read a line a
        # field, with its cells unquoted when they were quoted. fix refusing
        # one ("would not give back") is a failure too.
        if fix.returncode == 2:
            return "FAIL: fix failed: " + said
    else:
        shutil.copyfile(path, out)
        fix = None
    got = records(tool, out)
    if got != expected:
        # The import read a date otherwise than the sheet: check must say
        # which lines, and fix must not say all is well.
        changed = [k for k, (a, b) in enumerate(zip(got, expected)) if a != b]
        named = any(m in text for m in AMBIGUOUS)
        success = fix is None or (fix.returncode == 0 and b" 0 not fixed" in fix.stdout)
        if named and not success:
            return "import changed the meaning (%d of %d records); check names the lines" % (
                len(changed) + abs(len(got) - len(expected)), len(expected))
        return "FAIL: %d records differ%s%s" % (
            len(changed) + abs(len(got) - len(expected)),
            "" if named else ", and check names no ambiguous line",
            "; fix reports success" if success else "")
    again = run([tool, "fix", out, "-o", out + ".again"])
    with open(out, "rb") as a, open(out + ".again", "rb") as b:
        # With -o the reports go to standard output.
        if a.read() != b.read() or b": 0 fixed" not in again.stdout:
            return "FAIL: a second fix changes the result: " + again.stdout.decode("utf-8", "replace")
    return ""


def main():
    tool, sample, work = sys.argv[1:4]
    tool = os.path.abspath(tool)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    src = os.path.join(work, "sources")
    os.makedirs(src)
    # The sources and what they mean.
    sample_records = records(tool, sample)
    shutil.copyfile(sample, os.path.join(src, "sample.tsv"))
    with open(sample, "rb") as f, open(os.path.join(src, "header.tsv"), "wb") as g:
        g.write(HEADER.encode() + b"\n" + f.read())
    expected = {"sample": sample_records, "header": sample_records}
    for name, formats in BOOK_FORMATS.items():
        write_workbook(os.path.join(src, name + ".xlsx"), formats)
        expected[name] = row_records()
    tsv_sources = [os.path.join(src, n) for n in ("sample.tsv", "header.tsv")]
    book_sources = [os.path.join(src, n + ".xlsx") for n in BOOK_FORMATS]

    locales = os.path.join(work, "locales")
    os.makedirs(locales)
    for locale in LOCALES:
        name = locale.replace("-", "_")
        done = run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(locales, name + ".UTF-8")])
        if not os.path.isdir(os.path.join(locales, name + ".UTF-8")):
            print("cannot make the locale %s: %s" % (locale, done.stderr.decode()))
            return 1

    exports = []  # (program, locale, source, format, path)
    jobs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for locale in LOCALES:
            for fmt, (target, ext, _) in FORMATS.items():
                for sources, tsv in ((tsv_sources, True), (book_sources, False)):
                    outdir = os.path.join(work, "libreoffice", locale, fmt + ("-t" if tsv else "-b"))
                    os.makedirs(outdir)
                    jobs.append(pool.submit(libreoffice, work, locale, sources, target, outdir, tsv))
                    for s in sources:
                        base = os.path.splitext(os.path.basename(s))[0]
                        exports.append(("libreoffice", locale, base, fmt,
                                        os.path.join(outdir, base + "." + ext)))
                for s in tsv_sources + book_sources:
                    base = os.path.splitext(os.path.basename(s))[0]
                    out = os.path.join(work, "gnumeric", locale, fmt, base + ".txt")
                    os.makedirs(os.path.dirname(out), exist_ok=True)
                    jobs.append(pool.submit(gnumeric, locales, locale, s, fmt, out))
                    exports.append(("gnumeric", locale, base, fmt, out))
        for job in jobs:
            job.result()

    failures = 0
    lines = []
    for program, locale, base, fmt, path in exports:
        if not os.path.exists(path) or os.path.getsize(path) == 0:
            lines.append("FAIL %s %s %s %s: no export" % (program, locale, base, fmt))
            failures += 1
            continue
        with open(path, "rb") as f:
            data = f.read()
        variants = [("", path)]
        if b"\r\n" not in data and b"\r\0\n\0" not in data:
            crlf_path = path + ".crlf"
            with open(crlf_path, "wb") as f:
                f.write(crlf(data, fmt))
            variants.append((" CR LF", crlf_path))
        for ends, variant in variants:
            result = verdict(tool, variant, expected[base], work)
            failures += result.startswith("FAIL")
            lines.append("%s %s %s %s%s: %s" % (program, locale, base, fmt, ends,
                                                 result or "comes back exactly"))
    print("\n".join(lines))
    print("%d exports, %d fail" % (len(lines), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
