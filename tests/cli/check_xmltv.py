#!/usr/bin/env python3
"""Checks that `listings show --format xmltv`, parsed back with xml.etree,
gives the channels, titles, start times and durations that
`listings show --format jsonl` gives for the same files.

Usage: check_xmltv.py EMULATOR TOOL FILE...   (EMULATOR: a CMake list, may be empty)
Each file is checked alone, then all of them merged into one document, with
the texts decoded from Windows-1252 and from UTF-8; and
the first one written to /dev/full must end with a write error; and each one
given on standard input must give the same document.
"""
import calendar
import datetime
import json
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

# What XML 1.0 cannot hold, and the export drops.
FORBIDDEN = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode not in (0, 1):
        sys.exit("%s: exit status %d\n%s" % (" ".join(command), done.returncode,
                                             done.stderr.decode(errors="replace")))
    return done.stdout


def exported(record):
    """The programme a JSON record becomes, or None when it is skipped."""
    year, month, day = (int(p) for p in record["date"].split("-"))
    if record["hour"] > 23 or record["minute"] > 59 or record["duration"] <= 0:
        return None
    if not 1 <= month <= 12 or not 1 <= day <= calendar.monthrange(year, month)[1]:
        return None
    channel = FORBIDDEN.sub("", record["column4"])
    title = FORBIDDEN.sub("", record["column5"])
    if not channel or not title:
        return None
    start = datetime.datetime(year, month, day, record["hour"], record["minute"])
    return channel, title, start, record["duration"]


def parse_time(text):
    stamp, offset = text.split(" ")
    if offset != "+0000":
        raise ValueError("offset %s" % offset)
    return datetime.datetime.strptime(stamp, "%Y%m%d%H%M%S")


def from_xmltv(document):
    root = ElementTree.fromstring(document)
    names = {}
    for channel in root.findall("channel"):
        names[channel.get("id")] = channel.find("display-name").text
    programmes = []
    for programme in root.findall("programme"):
        start, stop = parse_time(programme.get("start")), parse_time(programme.get("stop"))
        minutes = (stop - start) // datetime.timedelta(minutes=1)
        programmes.append((names[programme.get("channel")], programme.find("title").text, start,
                           minutes))
    return list(names.values()), programmes


def check(prefix, files, encoding):
    wanted = []
    for path in files:
        for line in run(prefix + ["show", "--format", "jsonl", "--encoding", encoding,
                                  path]).splitlines():
            programme = exported(json.loads(line.decode("utf-8")))
            if programme is not None:
                wanted.append(programme)
    channels, programmes = from_xmltv(
        run(prefix + ["show", "--format", "xmltv", "--encoding", encoding] + files))
    failures = []
    first_seen = list(dict.fromkeys(p[0] for p in wanted))
    if channels != first_seen:
        failures.append("channels %r, expected %r" % (channels, first_seen))
    if len(programmes) != len(wanted):
        failures.append("%d programmes, expected %d" % (len(programmes), len(wanted)))
    for number, (got, expected) in enumerate(zip(programmes, wanted), 1):
        if got != expected:
            failures.append("programme %d: %r, expected %r" % (number, got, expected))
    return ["%s (%s): %s" % (" ".join(files), encoding, f) for f in failures]


def check_write_failure(prefix, path):
    """A document that cannot be written ends with a write error, status 2."""
    if not os.path.exists("/dev/full"):
        return []
    with open("/dev/full", "wb") as full:
        done = subprocess.run(prefix + ["show", "--format", "xmltv", path], stdout=full,
                              stderr=subprocess.PIPE)
    if done.returncode != 2 or b"listings: write error: " not in done.stderr:
        return ["%s > /dev/full: exit status %d, %r" % (path, done.returncode, done.stderr)]
    return []


def check_stdin(prefix, path):
    """Standard input gives the document its file gives (read twice, from a copy)."""
    with open(path, "rb") as source:
        piped = subprocess.run(prefix + ["show", "--format", "xmltv", "-"], stdin=source,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    named = subprocess.run(prefix + ["show", "--format", "xmltv", path],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if piped.returncode != named.returncode or piped.stdout != named.stdout:
        return ["%s from standard input: exit status %d, %d bytes; from its path: %d, %d bytes" %
                (path, piped.returncode, len(piped.stdout), named.returncode, len(named.stdout))]
    if piped.stderr != named.stderr.replace(path.encode(), b"<stdin>"):
        return ["%s from standard input: messages %r" % (path, piped.stderr)]
    return []


def main():
    emulator, tool, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    prefix = [part for part in emulator.split(";") if part] + [tool]
    failures = check_write_failure(prefix, files[0])
    for path in files:
        failures += check_stdin(prefix, path)
    for encoding in ("cp1252", "utf-8"):
        for path in files:
            failures += check(prefix, [path], encoding)
        failures += check(prefix, files, encoding)
    if failures:
        print("\n".join(failures))
        sys.exit("%d failures" % len(failures))
    print("the XMLTV documents hold the records of the JSON output")


if __name__ == "__main__":
    main()
