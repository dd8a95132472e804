#!/usr/bin/env python3
"""A minimal host: loads a listings file through the library and prints each
programme, or the library's message for each bad record, as
examples/print_listings.c does. Usage: print_listings.py FILE"""

import os
import sys

import listings


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: %s FILE\n" % argv[0])
        return 2
    path = argv[1]
    try:
        guide = listings.ListingsFile(path)
    except listings.ListingsError as error:
        sys.stderr.write("%s: %s\n" % (path, error.strerror))
        return 2

    # The texts go out in the encoding they were decoded with, so the file's
    # bytes reach the output unchanged; lines end as C's text output ends them.
    out = sys.stdout.buffer
    newline = os.linesep.encode("ascii")
    records = errors = 0
    with guide:
        for p in guide:
            if p.error is None:
                s = p.start  # a datetime, or a StartFields for 31 February
                line = "%04u-%02u-%02u %02u:%02u %4d min  %s | %s | %s | %s" % (
                    s.year, s.month, s.day, s.hour, s.minute, p.duration,
                    p.column4, p.column5, p.column6, p.column7)
                records += 1
            else:
                line = "error: %s" % p.error
                errors += 1
            out.write(line.encode(guide.encoding, guide.errors) + newline)
        line = "%d records, %d errors, %d of %d bytes read" % (
            records, errors, guide.position, guide.size)
        out.write(line.encode("ascii") + newline)
    out.flush()
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
