"""Reads TV programme listings files through the listings library.

The library is compiled into this package, so nothing else needs installing.

    import listings
    with listings.ListingsFile("guide.tsv") as guide:
        for item in guide:
            if item.error is not None:
                print(item.error)               # e.g. "Invalid month on line 3"
            else:
                print(item.column4, item.start, item.length)

Each item is a Programme (`error` None, every field set) or a RejectedLine
(`error` the library's message, only `line` set besides): testing
`item.error is None` or `isinstance(item, Programme)` tells a type checker
which it is. A bad record is no exception, and reading goes on after it.

A file that cannot be opened raises ListingsError, an OSError, with the
library's message as `strerror`, the path as `filename` and the cause as
`errno`; for the common causes it is also the OSError subclass Python gives
them (FileNotFoundError, PermissionError, IsADirectoryError,
NotADirectoryError), so `except FileNotFoundError` catches a missing file.

The library reads one file at a time for the whole process: while one
ListingsFile is open, opening another raises ListingsError (errno EBUSY), in
any thread. Texts are decoded from Windows-1252 unless told otherwise, with
"surrogateescape", so that text.encode(encoding, "surrogateescape") gives back
the file's bytes.
"""

import errno as _errno
import os as _os
from datetime import datetime, timedelta
from typing import Any, Dict, NamedTuple, Type, Union

try:
    from . import _listings
except ImportError as error:  # the source directory, not an installed package
    raise ImportError("the listings package's extension module is not built here (%s): install "
                      "the package (pip install bindings/python) and import it from elsewhere"
                      % error) from error

__version__ = _listings.__version__

__all__ = ["Item", "ListingsError", "ListingsFile", "Programme", "RejectedLine", "StartFields",
           "__version__"]


class ListingsError(OSError):
    """A file could not be opened or read.

    `strerror` is the library's message ("Couldn't open file", "Couldn't read
    file"), `filename` the path as given, `errno` the cause when one is known
    (os.strerror(errno) says it in words): errno.ENOENT, EACCES, EISDIR and
    ENOTDIR make the error the matching OSError subclass as well; EBUSY when
    another ListingsFile holds the library; None for a file that could not be
    read whole.
    """

    def __new__(cls, *args: Any) -> "ListingsError":
        # As OSError(errno, ...) gives the subclass of the cause.
        if cls is ListingsError and len(args) >= 2:
            cls = _BY_ERRNO.get(args[0], ListingsError)
        return super().__new__(cls, *args)

    def __str__(self) -> str:
        if self.strerror is not None and self.errno != _errno.EBUSY:
            text = self.strerror
            if self.filename is not None:
                text = "%s: %r" % (text, self.filename)
            if self.errno is not None:
                text = "%s (%s)" % (text, _os.strerror(self.errno))
            return text
        return super().__str__()


class ListingsFileNotFoundError(ListingsError, FileNotFoundError):
    """The file does not exist (errno.ENOENT)."""


class ListingsPermissionError(ListingsError, PermissionError):
    """The file may not be read (errno.EACCES)."""


class ListingsIsADirectoryError(ListingsError, IsADirectoryError):
    """The path names a directory (errno.EISDIR)."""


class ListingsNotADirectoryError(ListingsError, NotADirectoryError):
    """A directory of the path is a file (errno.ENOTDIR)."""


_BY_ERRNO: Dict[object, Type[ListingsError]] = {
    _errno.ENOENT: ListingsFileNotFoundError,
    _errno.EACCES: ListingsPermissionError,
    _errno.EPERM: ListingsPermissionError,
    _errno.EISDIR: ListingsIsADirectoryError,
    _errno.ENOTDIR: ListingsNotADirectoryError,
}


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
    """A programme of the file.

    `error` is None; `start` is a datetime (a StartFields when the values make
    none), `duration` the number as written, `length` that many minutes as a
    timedelta, the four texts are str. `line` counts records read since the
    open, as the library's messages do.
    """

    line: int
    error: None
    start: Union[datetime, StartFields]
    duration: int
    length: timedelta
    column4: str
    column5: str
    column6: str
    column7: str


class RejectedLine(NamedTuple):
    """A bad record: `error` holds the library's message ("Invalid month on
    line 3"), `line` is set and the other fields are None. It has the fields
    of a Programme, so code written for either reads both."""

    line: int
    error: str
    start: None
    duration: None
    length: None
    column4: None
    column5: None
    column6: None
    column7: None


# What reading a ListingsFile yields.
Item = Union[Programme, RejectedLine]

_listings._init(Programme, RejectedLine, StartFields, ListingsError)

ListingsFile = _listings.ListingsFile
