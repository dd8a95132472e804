"""Reads TV programme listings files through the listings library.

The library is compiled into this package, so nothing else needs installing.

    import listings
    with listings.ListingsFile("guide.tsv") as guide:
        for programme in guide:
            if programme.error:
                print(programme.error)          # e.g. "Invalid month on line 3"
            else:
                print(programme.column4, programme.start, programme.length)

A file that cannot be opened raises ListingsError (an OSError) with the
library's message. A bad record is no exception but a Programme whose `error`
holds the message, and reading goes on after it.

The library reads one file at a time for the whole process: while one
ListingsFile is open, opening another raises ListingsError (errno EBUSY), in
any thread. Texts are decoded from Windows-1252 unless told otherwise, with
"surrogateescape", so that text.encode(encoding, "surrogateescape") gives back
the file's bytes.
"""

from datetime import datetime, timedelta
from typing import NamedTuple, Optional, Union

try:
    from . import _listings
except ImportError as error:  # the source directory, not an installed package
    raise ImportError("the listings package's extension module is not built here (%s): install "
                      "the package (pip install bindings/python) and import it from elsewhere"
                      % error) from error

__version__ = _listings.__version__

__all__ = ["ListingsError", "ListingsFile", "Programme", "StartFields", "__version__"]


class ListingsError(OSError):
    """A file could not be opened or read.

    `strerror` is the library's message ("Couldn't open file", "Couldn't read
    file"), `filename` the path as given. `errno` is errno.EBUSY when another
    ListingsFile holds the library, else None.
    """

    def __str__(self) -> str:
        if self.errno is None and self.strerror is not None:
            if self.filename is None:
                return self.strerror
            return "%s: %r" % (self.strerror, self.filename)
        return super().__str__()


class StartFields(NamedTuple):
    """A start the library accepts that names no moment of the calendar
    (31 February, 25:75): the five values as it read them. The names are
    datetime's, so formatting that uses them works for either."""

    year: int
    month: int
    day: int
    hour: int
    minute: int


class Programme(NamedTuple):
    """One item of a file: a programme, or a bad record.

    For a programme `error` is None; `start` is a datetime (a StartFields when
    the values make none), `duration` the number as written, `length` that
    many minutes as a timedelta, the four texts are str. For a bad record
    `error` holds the library's message ("Invalid month on line 3"), `line` is
    set and the other fields are None. `line` counts records read since the
    open, as the library's messages do.
    """

    line: int
    error: Optional[str]
    start: Union[datetime, StartFields, None]
    duration: Optional[int]
    length: Optional[timedelta]
    column4: Optional[str]
    column5: Optional[str]
    column6: Optional[str]
    column7: Optional[str]


_listings._init(Programme, StartFields, ListingsError)

ListingsFile = _listings.ListingsFile
