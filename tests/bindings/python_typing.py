"""Checked by mypy --strict (bindings.python.typing), not run: a host's uses
of the package that must type-check without casts or asserts."""

from datetime import datetime, timedelta
from typing import List, Optional, Union

import listings
from listings import Item, ListingsError, ListingsFile, Programme, RejectedLine, StartFields


def titles(path: str) -> List[str]:
    found: List[str] = []
    with ListingsFile(path) as guide:
        for item in guide:
            if item.error is None:
                # A Programme: every field is set.
                start: Union[datetime, StartFields] = item.start
                length: timedelta = item.length
                found.append(item.column4.upper() + str(start.year) + str(length))
            else:
                message: str = item.error
                found.append(message.lower() + str(item.line))
    return found


def by_class(item: Item) -> str:
    if isinstance(item, Programme):
        return item.column5.strip()
    rejected: RejectedLine = item
    return rejected.error


def reason(path: str) -> Optional[str]:
    try:
        ListingsFile(path).close()
    except FileNotFoundError as missing:
        return str(missing.filename)
    except ListingsError as error:
        number: Optional[int] = error.errno
        return "%s %s" % (error.strerror, number)
    return None


def old_names(path: str) -> int:
    # The names hosts used before Programme and RejectedLine were told apart.
    guide: listings.ListingsFile = listings.ListingsFile(path, encoding="cp1252",
                                                         errors="surrogateescape")
    with guide:
        return sum(1 for p in guide if p.error is None) + guide.position + guide.size
