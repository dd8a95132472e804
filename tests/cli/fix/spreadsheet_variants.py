"""What spreadsheets and scheduling systems export, made from a listings file,
and fix's way back: each variant must come back through `listings fix` to the
records of the original (show --format jsonl, without the line numbers), and
a second fix must change nothing.

    spreadsheet_variants.py EMULATOR TOOL SAMPLE      the round trip of every variant
    spreadsheet_variants.py --write DIR SAMPLE LINES  the variants of the first LINES
                                                      lines, as golden inputs
"""
import csv
import io
import json
import os
import subprocess
import sys
import tempfile


def lines_of(data):
    return data.decode("cp1252").splitlines()


def joined(lines, end="\n"):
    return "".join(line + end for line in lines)


def good_date(line):
    """The day, month and year of a date the host accepts, else None."""
    parts = line.split("\t")[0].split("/")
    if len(parts) != 3 or not all(p.isdigit() for p in parts):
        return None
    day, month, year = (int(p) for p in parts)
    if not (1 <= day <= 31 and 1 <= month <= 12 and 2001 <= year <= 2020):
        return None
    return day, month, year


def with_field(line, index, value):
    fields = line.split("\t")
    fields[index] = value
    return "\t".join(fields)


def utf16_le_bom(data):
    return b"\xff\xfe" + data.decode("cp1252").encode("utf-16-le")


def utf16_be(data):
    return data.decode("cp1252").encode("utf-16-be")


def csv_quoted(data):
    out = io.StringIO()
    # Cells holding a comma or a quote in quotes, as spreadsheets write them.
    writer = csv.writer(out, lineterminator="\r\n", quoting=csv.QUOTE_MINIMAL)
    for line in lines_of(data):
        writer.writerow(line.split("\t"))
    return out.getvalue().encode("cp1252")


def header_crlf(data):
    header = "Date\tTime\tDuration\tChannel\tTitle\tDescription\tFlags"
    return joined([header] + lines_of(data), "\r\n").encode("cp1252")


def tsv_quoted(data):
    def quote(cell):
        return '"' + cell.replace('"', '""') + '"' if "," in cell or '"' in cell else cell
    lines = ["\t".join(quote(c) for c in line.split("\t")) for line in lines_of(data)]
    return joined(lines).encode("cp1252")


def durations_h_mm(data):
    lines = []
    for line in lines_of(data):
        d = line.split("\t")[2]
        if d.isdigit() and int(d) > 0:
            line = with_field(line, 2, "%d:%02d" % (int(d) // 60, int(d) % 60))
        lines.append(line)
    return joined(lines).encode("cp1252")


def iso_dates(data):
    lines = []
    for line in lines_of(data):
        date = good_date(line)
        if date:
            line = with_field(line, 0, "%04d-%02d-%02d" % (date[2], date[1], date[0]))
        lines.append(line)
    return joined(lines).encode("cp1252")


def mdy_dates(data):
    lines = []
    for line in lines_of(data):
        date = good_date(line)
        if date:
            line = with_field(line, 0, "%d/%d/%d" % (date[1], date[0], date[2]))
        else:
            # A date the host refuses stays one it refuses in either order.
            line = with_field(line, 0, "13/13/2019")
        lines.append(line)
    return joined(lines).encode("cp1252")


def eof_byte(data):
    return data + b"\x1a"


# name, the variant, fix's options
VARIANTS = [
    ("utf16_le_bom", utf16_le_bom, []),
    ("utf16_be", utf16_be, []),
    ("csv_quoted", csv_quoted, []),
    ("header_crlf", header_crlf, []),
    ("tsv_quoted", tsv_quoted, []),
    ("durations_h_mm", durations_h_mm, []),
    ("iso_dates", iso_dates, []),
    ("mdy_dates", mdy_dates, ["--date-order", "mdy"]),
    ("eof_byte", eof_byte, []),
]


def records(command, path):
    done = subprocess.run(command + ["show", "--format", "jsonl", path], capture_output=True)
    result = []
    for line in done.stdout.decode("utf-8").splitlines():
        record = json.loads(line)
        del record["line"]
        result.append(record)
    return result


def diff_problems(command, work, name, options):
    """fix --diff applied by patch and by git apply gives fix's result."""
    problems = []
    wanted = subprocess.run(command + ["fix"] + options + [name], cwd=work,
                            capture_output=True).stdout
    diff = subprocess.run(command + ["fix", "--diff"] + options + [name], cwd=work,
                          capture_output=True).stdout
    with open(os.path.join(work, name), "rb") as f:
        original = f.read()
    for tool in (["patch", "-p1", "--quiet", "--binary"], ["git", "apply"]):
        with tempfile.TemporaryDirectory() as there:
            with open(os.path.join(there, name), "wb") as f:
                f.write(original)
            done = subprocess.run(tool, cwd=there, input=diff, capture_output=True)
            with open(os.path.join(there, name), "rb") as f:
                patched = f.read()
            if done.returncode != 0 or patched != wanted:
                problems.append("%s of fix --diff: exit %d, %s" % (
                    tool[0], done.returncode, "same" if patched == wanted else "differs"))
    return problems


def round_trip(emulator, tool, sample):
    # The emulator is a CMake list (Wine and its arguments).
    command = [part for part in emulator.split(";") if part] + [os.path.abspath(tool)]
    with open(sample, "rb") as f:
        original = f.read()
    expected = records(command, sample)
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for name, make, options in VARIANTS:
            variant = os.path.join(work, name + ".txt")
            with open(variant, "wb") as f:
                f.write(make(original))
            fixed = os.path.join(work, name + ".tsv")
            first = subprocess.run(command + ["fix"] + options + ["-o", fixed, variant],
                                   capture_output=True)
            problems = []
            if first.returncode not in (0, 1):
                problems.append("fix failed: %s" % first.stderr.decode("utf-8", "replace"))
            elif records(command, fixed) != expected:
                problems.append("the records differ from the sample's")
            else:
                second = subprocess.run(command + ["fix", fixed], capture_output=True)
                with open(fixed, "rb") as f:
                    if second.stdout != f.read():
                        problems.append("a second fix changes the result")
                if b": 0 fixed, " not in second.stderr:
                    problems.append("a second fix repairs: %s" % second.stderr.decode())
            if name == "mdy_dates":
                # check warns on every date that reads both ways.
                check = subprocess.run(command + ["check", "--format", "jsonl", variant],
                                       capture_output=True)
                warned = {json.loads(l)["line"] for l in check.stdout.decode().splitlines()
                          if json.loads(l).get("code") == "date-order"}
                # The lines of the records the host reads (an error has no date).
                shown = subprocess.run(command + ["show", "--format", "jsonl", variant],
                                       capture_output=True).stdout.decode().splitlines()
                read = {json.loads(l)["line"] for l in shown}
                both = {n for n, line in enumerate(lines_of(make(original)), 1)
                        if n in read and good_date(line)[0] != good_date(line)[1]}
                if warned != both:
                    problems.append("check warns on lines %s, not %s" %
                                    (sorted(both - warned)[:5], sorted(warned - both)[:5]))
            # The diff is a patch that recreates fix's result (a converted
            # UTF-16 file is binary to patch and git).
            if not name.startswith("utf16"):
                problems += diff_problems(command, work, name + ".txt", options)
            for problem in problems:
                print("FAIL: %s: %s" % (name, problem))
            failures += len(problems)
        # fix's fixtures with every kind of line end, a NUL byte and a
        # last line without one.
        for fixture in ("fix_mixed_line_ends.tsv", "fix_blank_lines.tsv", "fix_nul.tsv",
                        "fix_stripped_tabs_crlf.tsv", "fix_bom.tsv", "fix_times.tsv",
                        "fix_sample_stripped.tsv", "fix_stripped_tabs.tsv"):
            with open(os.path.join(os.path.dirname(__file__), "..", "input", fixture), "rb") as f:
                data = f.read()
            with open(os.path.join(work, fixture), "wb") as f:
                f.write(data)
            for problem in diff_problems(command, work, fixture, []):
                print("FAIL: %s: %s" % (fixture, problem))
                failures += 1
    print("%d variants, %d failures" % (len(VARIANTS), failures))
    return 1 if failures else 0


def write(directory, sample, count):
    with open(sample, "rb") as f:
        data = b"".join(f.read().splitlines(True)[:count])
    for name, make, _ in VARIANTS:
        with open(os.path.join(directory, "spreadsheet_%s.txt" % name), "wb") as f:
            f.write(make(data))
    return 0


if __name__ == "__main__":
    if sys.argv[1] == "--write":
        sys.exit(write(sys.argv[2], sys.argv[3], int(sys.argv[4])))
    sys.exit(round_trip(sys.argv[1], sys.argv[2], sys.argv[3]))
