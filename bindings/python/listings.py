"""ctypes declarations of the listings library, and a reader on top.

Copy this file into your project. It loads listings.dll on Windows,
liblistings.dylib on macOS and liblistings.so elsewhere, looked for first
beside this file and then on the platform's usual search path. The functions
use stdcall on 32-bit Windows and the platform's C convention elsewhere.

    import listings
    with listings.ListingsFile("guide.tsv") as guide:
        for programme in guide:
            if programme.error:
                print(programme.error)          # e.g. "Invalid month on line 3"
            else:
                print(programme.column4, programme.hour, programme.minute)

The library serves one file at a time for the whole process: open the next
file only after closing the last one. A file that cannot be opened raises
ListingsError with the library's message; a bad record is not an exception but
a Programme whose `error` holds the message, and reading goes on after it.
"""

import collections
import ctypes
import locale
import os
import sys

__all__ = [
    "ListingsSystemTime",
    "ListingsRecord",
    "library",
    "ListingsError",
    "Programme",
    "ListingsFile",
]


class ListingsSystemTime(ctypes.Structure):
    """Start of a programme, laid out as Windows' SYSTEMTIME."""

    _fields_ = [
        ("wYear", ctypes.c_uint16),
        ("wMonth", ctypes.c_uint16),
        ("wDayOfWeek", ctypes.c_uint16),
        ("wDay", ctypes.c_uint16),
        ("wHour", ctypes.c_uint16),
        ("wMinute", ctypes.c_uint16),
        ("wSecond", ctypes.c_uint16),
        ("wMilliseconds", ctypes.c_uint16),
    ]


class ListingsRecord(ctypes.Structure):
    """One programme as the library fills it; the caller sets `size`.

    The text pointers point into the loaded file and die with it: reading a
    c_char_p field copies the text into a bytes object.
    """

    _fields_ = [
        ("size", ctypes.c_uint32),
        ("start", ListingsSystemTime),
        ("duration", ctypes.c_int32),
        ("column5Text", ctypes.c_char_p),
        ("column6Text", ctypes.c_char_p),
        ("column7Text", ctypes.c_char_p),
        ("column4Text", ctypes.c_char_p),
        ("reserved", ctypes.c_ubyte * 72),
        ("lineNumber", ctypes.c_int32),
    ]


# Name, result type and argument types of the six functions.
_FUNCTIONS = (
    ("ListingsOpenFileA", ctypes.c_int32, [ctypes.c_char_p]),
    ("ListingsCloseFile", ctypes.c_int32, []),
    ("ListingsReadRecordA", ctypes.c_int32, [ctypes.POINTER(ListingsRecord)]),
    ("ListingsGetLastErrorStringA", ctypes.c_char_p, []),
    ("ListingsGetMaxSize", ctypes.c_int32, []),
    ("ListingsGetCurrentPosition", ctypes.c_int32, []),
)

if sys.platform == "win32":
    _NAMES = ("listings.dll",)
    _LOADER = ctypes.WinDLL  # stdcall on 32-bit Windows; the one convention on x64
elif sys.platform == "darwin":
    _NAMES = ("liblistings.dylib", "liblistings.1.dylib")
    _LOADER = ctypes.CDLL
else:
    _NAMES = ("liblistings.so", "liblistings.so.1")
    _LOADER = ctypes.CDLL

_library = None


def library():
    """The library with its six functions declared, loaded on the first call."""
    global _library
    if _library is None:
        here = os.path.dirname(os.path.abspath(__file__))
        beside = [os.path.join(here, name) for name in _NAMES]
        candidates = [path for path in beside if os.path.exists(path)] + list(_NAMES)
        failures = []
        for candidate in candidates:
            try:
                loaded = _LOADER(candidate)
                break
            except OSError as error:
                failures.append(str(error))
        else:
            raise OSError("cannot load the listings library: " + "; ".join(failures))
        for name, result, arguments in _FUNCTIONS:
            function = getattr(loaded, name)
            function.restype = result
            function.argtypes = arguments
        _library = loaded
    return _library


class ListingsError(Exception):
    """A file could not be opened or read; the message is the library's."""


# One item of a file. For a good record `error` is None and the other fields
# hold its values; for a bad one `error` holds the library's message and only
# `line_number` is set besides. Texts are str, decoded as ListingsFile says.
Programme = collections.namedtuple(
    "Programme",
    "line_number error year month day hour minute duration column4 column5 column6 column7",
)


def _path_bytes(path):
    """A path as the 8-bit text the library takes: the system code page on
    Windows, the file-system encoding elsewhere."""
    if isinstance(path, bytes):
        return path
    path = os.fspath(path)
    if sys.platform == "win32":
        return path.encode("mbcs")
    return os.fsencode(path)


class ListingsFile:
    """A listings file loaded by the library, iterated as Programme items.

    Texts are decoded with `encoding`, by default the system's code page
    (locale.getpreferredencoding), with "surrogateescape" so that undecodable
    bytes survive: text.encode(encoding, "surrogateescape") gives back the
    file's bytes. Closing (or leaving the with block) releases the file.
    """

    def __init__(self, path, encoding=None):
        self._library = library()
        self.encoding = encoding or locale.getpreferredencoding(False)
        self._open = False
        if self._library.ListingsOpenFileA(_path_bytes(path)) != 1:
            raise ListingsError(self._message())
        self._open = True

    def _message(self):
        return self._library.ListingsGetLastErrorStringA().decode(self.encoding, "surrogateescape")

    def _text(self, value):
        return value.decode(self.encoding, "surrogateescape")

    def __iter__(self):
        record = ListingsRecord()
        while self._open:
            ctypes.memset(ctypes.byref(record), 0, ctypes.sizeof(record))
            record.size = ctypes.sizeof(record)
            if self._library.ListingsReadRecordA(ctypes.byref(record)) == 1:
                start = record.start
                yield Programme(
                    record.lineNumber,
                    None,
                    start.wYear,
                    start.wMonth,
                    start.wDay,
                    start.wHour,
                    start.wMinute,
                    record.duration,
                    self._text(record.column4Text),
                    self._text(record.column5Text),
                    self._text(record.column6Text),
                    self._text(record.column7Text),
                )
                continue
            message = self._message()
            if not message:
                return
            yield Programme(record.lineNumber, message, *([None] * 10))

    @property
    def position(self):
        """Bytes consumed so far; 0 once closed."""
        return self._library.ListingsGetCurrentPosition()

    @property
    def size(self):
        """The file's size in bytes, -1 when it could not be had."""
        return self._library.ListingsGetMaxSize()

    def close(self):
        if self._open:
            self._open = False
            self._library.ListingsCloseFile()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False
