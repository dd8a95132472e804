"""ctypes declarations of the listings library's six functions and its record.

For hosts that call a built listings library themselves (listings.dll,
liblistings.so) rather than the copy compiled into this package; the two
keep separate states. ListingsFile needs none of this.

    from listings import native
    lib = native.library()                   # or native.library("/opt/listings/lib/liblistings.so")
    record = native.ListingsRecord(size=ctypes.sizeof(native.ListingsRecord))

The functions use stdcall on 32-bit Windows and the platform's C convention
elsewhere. The text pointers point into the loaded file and die with it.
"""

import ctypes
import sys
from typing import Any, List, Optional, Tuple

__all__ = ["ListingsSystemTime", "ListingsRecord", "library"]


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
    """One programme as the library fills it; the caller sets `size`."""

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
_FUNCTIONS: Tuple[Tuple[str, Any, List[Any]], ...] = (
    ("ListingsOpenFileA", ctypes.c_int32, [ctypes.c_char_p]),
    ("ListingsCloseFile", ctypes.c_int32, []),
    ("ListingsReadRecordA", ctypes.c_int32, [ctypes.POINTER(ListingsRecord)]),
    ("ListingsGetLastErrorStringA", ctypes.c_char_p, []),
    ("ListingsGetMaxSize", ctypes.c_int32, []),
    ("ListingsGetCurrentPosition", ctypes.c_int32, []),
)

if sys.platform == "win32":
    _NAME = "listings.dll"
    _LOADER = getattr(ctypes, "WinDLL", ctypes.CDLL)  # stdcall on 32-bit Windows
elif sys.platform == "darwin":
    _NAME = "liblistings.1.dylib"
    _LOADER = ctypes.CDLL
else:
    _NAME = "liblistings.so.1"
    _LOADER = ctypes.CDLL


def library(path: Optional[str] = None) -> ctypes.CDLL:
    """Loads the library at `path` (by default by its name, from the platform's
    search path) with its six functions declared. OSError when it cannot."""
    loaded = _LOADER(path or _NAME)
    for name, result, arguments in _FUNCTIONS:
        function = getattr(loaded, name)
        function.restype = result
        function.argtypes = arguments
    return loaded
