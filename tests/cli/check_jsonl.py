#!/usr/bin/env python3
"""Checks that every line of `listings show --format jsonl` is a JSON object
holding the same record as the TSV output of `listings show`.

Usage: check_jsonl.py EMULATOR TOOL FILE...   (EMULATOR: a CMake list, may be empty)
"""
import json
import subprocess
import sys

KEYS = ["line", "date", "hour", "minute", "duration",
        "column4", "column5", "column6", "column7"]


def run(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if done.returncode not in (0, 1):
        sys.exit("%s: exit status %d" % (" ".join(command), done.returncode))
    return done.stdout


def main():
    emulator, tool, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    prefix = [part for part in emulator.split(";") if part] + [tool]
    failures = 0
    for path in files:
        for encoding, codec in (("cp1252", "cp1252"), ("utf-8", "utf-8")):
            jsonl = run(prefix + ["show", "--format", "jsonl", "--encoding", encoding, path])
            tsv = run(prefix + ["show", path])
            json_lines = jsonl.split(b"\n")
            tsv_lines = tsv.split(b"\n")
            if len(json_lines) != len(tsv_lines) or json_lines[-1] != b"":
                print("%s (%s): %d JSON lines, %d TSV lines" %
                      (path, encoding, len(json_lines), len(tsv_lines)))
                failures += 1
                continue
            for number, (raw, row) in enumerate(zip(json_lines[:-1], tsv_lines), 1):
                try:
                    value = json.loads(raw.decode("utf-8"))
                except (UnicodeDecodeError, ValueError) as error:
                    print("%s (%s) output line %d: %s" % (path, encoding, number, error))
                    failures += 1
                    continue
                if list(value) != KEYS:
                    print("%s output line %d: keys %s" % (path, number, list(value)))
                    failures += 1
                    continue
                fields = row.split(b"\t")
                expected_texts = [f.decode(codec, errors="replace") for f in fields[3:]]
                date, time = fields[0].decode(), fields[1].decode()
                got = [value["date"], "%02d:%02d" % (value["hour"], value["minute"]),
                       str(value["duration"])] + [value[k] for k in KEYS[5:]]
                wanted = [date, time, fields[2].decode()] + expected_texts
                if got != wanted:
                    print("%s (%s) output line %d: JSON %r, TSV %r" %
                          (path, encoding, number, got, wanted))
                    failures += 1
    if failures:
        sys.exit("%d failures" % failures)
    print("all JSON lines parse and match the TSV output")


if __name__ == "__main__":
    main()
