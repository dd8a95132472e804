#!/usr/bin/env python3
"""Validates XMLTV documents with the format's own validators: tv_validate_file
(Debian's xmltv-util, run offline against /usr/share/xmltv) and
xmllint --dtdvalid with the XMLTV DTD (libxml2-utils).

Usage: validate_xmltv.py EMULATOR TOOL (--golden FILE | --export FILE)...
  --golden FILE  a document as it stands (the golden outputs)
  --export FILE  the document `listings show --format xmltv FILE` writes
(EMULATOR: a CMake list, may be empty.) Exits 77, which the test reports as
skipped, when a validator is not installed.
"""
import os
import shutil
import subprocess
import sys
import tempfile

SUPPLEMENT = "/usr/share/xmltv"
DTD = os.path.join(SUPPLEMENT, "xmltv.dtd")
SKIP = 77


def validate(document, name):
    """Returns the validators' complaints about the bytes `document`."""
    problems = []
    with tempfile.NamedTemporaryFile(suffix=".xml", delete=False) as handle:
        handle.write(document)
        path = handle.name
    try:
        env = dict(os.environ, XMLTV_SUPPLEMENT=SUPPLEMENT)
        done = subprocess.run(["tv_validate_file", path], env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        # A document without programmes is valid for the DTD, and
        # tv_validate_file says so in the one complaint it makes about it.
        empty = b"<programme " not in document
        if done.returncode != 0 and not (
                empty and done.stdout == b"No programme entries found.\n1 error found.\n"):
            problems.append("tv_validate_file: exit %d\n%s" %
                            (done.returncode, done.stdout.decode(errors="replace")))
        # From standard input in the DTD's directory, so that the DOCTYPE's
        # "xmltv.dtd" is found too and xmllint has nothing to warn about.
        with open(path, "rb") as source:
            done = subprocess.run(["xmllint", "--noout", "--nonet", "--dtdvalid", DTD, "-"],
                                  stdin=source, cwd=SUPPLEMENT,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0 or done.stdout:
            problems.append("xmllint: exit %d\n%s" %
                            (done.returncode, done.stdout.decode(errors="replace")))
    finally:
        os.unlink(path)
    return ["%s: %s" % (name, p) for p in problems]


def main():
    emulator, tool, rest = sys.argv[1], sys.argv[2], sys.argv[3:]
    missing = [p for p in ("tv_validate_file", "xmllint") if shutil.which(p) is None]
    if missing or not os.path.exists(DTD):
        print("skipped: %s not installed (Debian packages xmltv-util and libxml2-utils; "
              "scripts/install-deps.sh test installs them)" % ", ".join(missing or [DTD]))
        sys.exit(SKIP)
    prefix = [part for part in emulator.split(";") if part] + [tool]
    problems = []
    count = 0
    for kind, path in zip(rest[0::2], rest[1::2]):
        if kind == "--golden":
            with open(path, "rb") as handle:
                document = handle.read()
        else:
            done = subprocess.run(prefix + ["show", "--format", "xmltv", path],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if done.returncode not in (0, 1):
                problems.append("%s: exit status %d\n%s" %
                                (path, done.returncode, done.stderr.decode(errors="replace")))
                continue
            document = done.stdout
        problems += validate(document, path)
        count += 1
    if problems:
        print("\n".join(problems))
        sys.exit("%d of %d documents fail validation" % (len(problems), count))
    print("%d documents valid for tv_validate_file and xmllint" % count)


if __name__ == "__main__":
    main()
