"""The bindings' Windows-1252 tables against the one source, the tool's table
of the host's code page (kCp1252High in tools/): bytes 0x80 to 0x9F.

The Python module's table equals it (0 for the five undefined bytes, which
its codec decides); the C# and Pascal tables map those five to the C1
controls of the same numbers, as Windows does, and equal it elsewhere.
Usage: cp1252_tables.py SOURCE_DIR"""

import glob
import os
import re
import sys

root = sys.argv[1]


def numbers(text, pattern):
    return [int(n, 16) for n in re.findall(pattern, text)]


def table(path, start, end, pattern):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    begin = text.index(start)
    values = numbers(text[begin:text.index(end, begin)], pattern)
    if len(values) != 32:
        sys.exit("%s: %d entries after %r, not 32" % (path, len(values), start))
    return values


sources = [path for path in glob.glob(os.path.join(root, "tools", "**", "*.cpp"), recursive=True)
           if "kCp1252High[32] =" in open(path, encoding="utf-8").read()]
if len(sources) != 1:
    sys.exit("kCp1252High is defined in %d of the tool's files, not 1: %s" % (len(sources), sources))
rules = table(sources[0], "kCp1252High[32] =", ";", r"\b(0x[0-9A-Fa-f]+|0)\b")
windows = [c if c else 0x80 + k for k, c in enumerate(rules)]
codec = [ord(bytes([b]).decode("cp1252", "replace")) for b in range(0x80, 0xA0)]
codec = [0 if c == 0xFFFD else c for c in codec]

checks = [
    ("Python's cp1252 codec", codec, rules),
    ("bindings/python/src/_listings.c",
     table(os.path.join(root, "bindings/python/src/_listings.c"), "kHigh1252[32] =", ";",
           r"\b(0x[0-9A-Fa-f]+|0)\b"), rules),
    ("bindings/dotnet/Listings.cs",
     table(os.path.join(root, "bindings/dotnet/Listings.cs"), "char[] High =", ";",
           r"'\\u([0-9A-Fa-f]{4})'"), windows),
    ("bindings/pascal/listings.pas",
     table(os.path.join(root, "bindings/pascal/listings.pas"), "High1252: array", ";",
           r"#\$([0-9A-Fa-f]{4})"), windows),
]
failed = False
for name, got, want in checks:
    for k, (g, w) in enumerate(zip(got, want)):
        if g != w:
            print("%s: byte 0x%02X is U+%04X, %s says U+%04X"
                  % (name, 0x80 + k, g, os.path.relpath(sources[0], root), w))
            failed = True
if failed:
    sys.exit(1)
print("4 tables equal %s" % os.path.relpath(sources[0], root))
