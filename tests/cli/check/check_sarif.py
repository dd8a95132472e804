#!/usr/bin/env python3
"""`listings check --format sarif` against the SARIF 2.1.0 schema, and
against `--format jsonl` of the same run: one result per diagnostic, with the
same code, level, line and text, and rules that are the tool's table of codes.

Usage: check_sarif.py SCHEMA TOOL SCRATCH_DIR FILE...
Exits 77 (skipped) when python3-jsonschema is not installed.
"""
import json
import os
import shutil
import subprocess
import sys

try:
    import jsonschema
except ImportError:
    print("python3-jsonschema is not installed: skipped")
    sys.exit(77)


def run(command, stdin=None):
    done = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    if done.returncode not in (0, 1, 2):
        sys.exit("%s: exit status %d" % (" ".join(command), done.returncode))
    return done


def compare(label, sarif, jsonl, failures):
    """The results of one SARIF run hold what the JSON Lines hold."""
    run_ = sarif["runs"][0]
    rules = run_["tool"]["driver"]["rules"]
    ids = [rule["id"] for rule in rules]
    if len(set(ids)) != len(ids):
        failures.append("%s: a rule id is given twice" % label)
    wanted = [d for d in jsonl if d["type"] == "diagnostic"]
    got = run_["results"]
    if len(got) != len(wanted):
        failures.append("%s: %d results, %d JSON diagnostics" % (label, len(got), len(wanted)))
        return
    for result, diagnostic in zip(got, wanted):
        if ids[result["ruleIndex"]] != result["ruleId"]:
            failures.append("%s: ruleIndex %d is not %s" %
                            (label, result["ruleIndex"], result["ruleId"]))
        location = result["locations"][0]["physicalLocation"]
        line = location.get("region", {}).get("startLine", 0)
        seen = (result["ruleId"], result["level"], line, result["message"]["text"])
        expected = (diagnostic["code"], diagnostic["severity"], diagnostic["line"],
                    diagnostic["message"])
        if seen != expected:
            failures.append("%s: result %r, JSON diagnostic %r" % (label, seen, expected))


def main():
    schema_path, tool, scratch = sys.argv[1], sys.argv[2], sys.argv[3]
    files = sys.argv[4:]
    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    validator = jsonschema.Draft4Validator(schema)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    # A name that needs escaping in a URI, and one that is not UTF-8.
    odd_names = []
    for name in (b"week one #1 %.tsv", b"caf\xe9.tsv"):
        path = os.path.join(scratch.encode(), name)
        shutil.copyfile(files[0], path)
        odd_names.append(path)
    runs = [[f] for f in files] + [files, [os.path.join(scratch, "missing.tsv")] + files[:1]]
    runs += [[p] for p in odd_names]
    failures = []
    version = run([tool, "--version"]).stdout.decode().split()[-1]
    for operands in runs:
        label = " ".join(os.fsdecode(o) for o in operands)
        for quiet in ([], ["-q"]):
            done = run([tool, "check", "--format", "sarif"] + quiet + operands)
            try:
                sarif = json.loads(done.stdout.decode("utf-8"))
            except (UnicodeDecodeError, ValueError) as error:
                failures.append("%s: not JSON: %s" % (label, error))
                continue
            errors = sorted(validator.iter_errors(sarif), key=lambda e: list(e.path))
            for error in errors[:5]:
                failures.append("%s: %s at %s" % (label, error.message, list(error.path)))
            driver = sarif["runs"][0]["tool"]["driver"]
            if driver["version"] != version:
                failures.append("%s: driver version %r, --version %r" %
                                (label, driver["version"], version))
            if sarif["runs"][0]["invocations"][0]["exitCode"] != done.returncode:
                failures.append("%s: exitCode %r, exit status %d" %
                                (label, sarif["runs"][0]["invocations"][0]["exitCode"],
                                 done.returncode))
            if quiet:
                if sarif["runs"][0]["results"]:
                    failures.append("%s: -q gives results" % label)
                continue
            jsonl = run([tool, "check", "--format", "jsonl"] + operands).stdout
            compare(label, sarif, [json.loads(line) for line in jsonl.splitlines()], failures)
    # Standard input is named as the other formats name it.
    with open(files[0], "rb") as f:
        sarif = json.loads(run([tool, "check", "--format", "sarif", "-"], stdin=f).stdout)
    if list(validator.iter_errors(sarif)):
        failures.append("standard input: not valid SARIF")
    for failure in failures:
        print(failure)
    if failures:
        sys.exit("%d failures" % len(failures))
    print("%d runs of check --format sarif are valid SARIF 2.1.0 and hold the JSON diagnostics"
          % (2 * len(runs) + 1))


if __name__ == "__main__":
    main()
