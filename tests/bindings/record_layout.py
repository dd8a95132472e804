"""Prints the record's layout as the Python package's ctypes declarations
(listings.native) give it, in the lines of record_layout.c: name, offset and
width in bytes."""

import ctypes

from listings.native import ListingsRecord, ListingsSystemTime

print("record 0 %d" % ctypes.sizeof(ListingsRecord))
for name, _ in ListingsRecord._fields_:
    field = getattr(ListingsRecord, name)
    print("%s %d %d" % (name, field.offset, field.size))
    if name == "start":
        for inner, _ in ListingsSystemTime._fields_:
            member = getattr(ListingsSystemTime, inner)
            print("start.%s %d %d" % (inner, field.offset + member.offset, member.size))
