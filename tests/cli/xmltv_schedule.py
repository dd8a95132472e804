#!/usr/bin/env python3
"""The XMLTV export against XMLTV's own tools, on schedules:

- two weeks that share one day, exported together: one duplicate-programme
  warning per duplicated programme, in check and in the export alike, and
  tv_sort loses exactly the programmes warned about;
- a file over the UK's summer-time changes of 2019 exported with --timezone
  Europe/London: valid for tv_validate_file and xmllint, tv_sort keeps every
  programme, and the skipped and the repeated hour are warned about.

Usage: xmltv_schedule.py TOOL WORKDIR. Exits 77 (skipped) without xmltv-util
or libxml2-utils.
"""
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import validate_xmltv  # noqa: E402

SKIP = 77
failures = []


def expect(condition, message):
    if not condition:
        failures.append(message)


def programmes(document):
    root = ET.fromstring(document)
    return [(p.get("channel"), p.get("start"), p.findtext("title")) for p in root.iter("programme")]


def tv_sort(document):
    done = subprocess.run(["tv_sort"], input=document, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    expect(done.returncode == 0, "tv_sort: exit %d %s" % (done.returncode, done.stderr))
    return programmes(done.stdout)


def week(path, first_day, days):
    """A week of two channels, every half hour from 06:00 to 23:30."""
    with open(path, "w", newline="\n") as out:
        for day in range(first_day, first_day + days):
            for channel in ("BBC One", "ITV1"):
                for slot in range(36):
                    minutes = 6 * 60 + slot * 30
                    out.write("%d/4/2019\t%02d%02d\t30\t%s\tShow %d %d\t\t\n" %
                              (day, minutes // 60, minutes % 60, channel, day, slot))


def two_weeks(tool, workdir):
    a, b = os.path.join(workdir, "wk_a.tsv"), os.path.join(workdir, "wk_b.tsv")
    week(a, 1, 7)   # 1 to 7 April
    week(b, 7, 7)   # 7 to 13 April: the 7th is in both
    shared = 2 * 36
    checked = subprocess.run([tool, "check", a, b], stdout=subprocess.PIPE)
    warned = re.findall(rb"^.*wk_b\.tsv:(\d+): warning: the same programme as line (\d+) of ",
                        checked.stdout, re.M)
    expect(len(warned) == shared, "check: %d duplicate warnings, expected %d" %
           (len(warned), shared))
    expect(checked.returncode == 0, "check: exit %d" % checked.returncode)
    strict = subprocess.run([tool, "check", "--strict", "-q", a, b])
    expect(strict.returncode == 1, "check --strict: exit %d" % strict.returncode)

    done = subprocess.run([tool, "show", "--format", "xmltv", a, b], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    expect(done.returncode == 0, "export: exit %d" % done.returncode)
    exported_warnings = re.findall(rb"^.*: warning: the same programme as ", done.stderr, re.M)
    expect(len(exported_warnings) == shared, "export: %d duplicate warnings, expected %d" %
           (len(exported_warnings), shared))
    exported = programmes(done.stdout)
    expect(len(exported) == 2 * 13 * 36 + shared, "export: %d programmes" % len(exported))
    kept = tv_sort(done.stdout)
    expect(len(kept) == len(exported) - shared,
           "tv_sort kept %d of %d programmes; %d were warned about" %
           (len(kept), len(exported), shared))
    expect(set(kept) == set(exported), "tv_sort lost a programme that was not a duplicate")
    problems = validate_xmltv.validate(done.stdout, "two weeks")
    expect(not problems, "\n".join(problems))


def summer_time(tool):
    path = "input/dst_uk.tsv"
    done = subprocess.run([tool, "show", "--format", "xmltv", "--timezone", "Europe/London", path],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode == 2 and b"no time-zone database" in done.stderr:
        print("time zones: skipped, this build has no time-zone database (libcctz-dev)")
        return
    expect(done.returncode == 0, "dst export: exit %d %s" % (done.returncode, done.stderr))
    problems = validate_xmltv.validate(done.stdout, path)
    expect(not problems, "\n".join(problems))
    exported = programmes(done.stdout)
    kept = tv_sort(done.stdout)
    expect(sorted(kept) == sorted(exported), "tv_sort kept %d of %d" % (len(kept), len(exported)))
    stderr = done.stderr.decode()
    expect("dst_uk.tsv:3: warning: local time 2019-03-31 01:30 does not exist in Europe/London"
           in stderr, "no warning for the skipped 01:30: " + stderr)
    expect("dst_uk.tsv:7: warning: local time 2019-10-27 01:30 happens twice" in stderr,
           "no warning for the repeated 01:30: " + stderr)
    # A programme over the change lasts its length in real time.
    root = ET.fromstring(done.stdout)
    news = [p for p in root.iter("programme") if p.findtext("title") == "News"][0]
    expect((news.get("start"), news.get("stop")) == ("20190331003000 +0000", "20190331023000 +0100"),
           "the programme over the change: %s to %s" % (news.get("start"), news.get("stop")))


def main():
    tool, workdir = sys.argv[1], sys.argv[2]
    missing = [p for p in ("tv_validate_file", "tv_sort", "xmllint") if shutil.which(p) is None]
    if missing:
        print("skipped: %s not installed (Debian packages xmltv-util and libxml2-utils)" %
              ", ".join(missing))
        sys.exit(SKIP)
    os.makedirs(workdir, exist_ok=True)
    two_weeks(tool, workdir)
    summer_time(tool)
    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("schedules: duplicates warned and dropped alike, summer time valid")


if __name__ == "__main__":
    main()
