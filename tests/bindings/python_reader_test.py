"""ListingsFile of the installed Python package: the items it yields, how it
decodes, the paths it takes, its errors, one reader per process, and threads.

Usage: python_reader_test.py SAMPLE [unittest arguments]"""

import errno
import os
import pathlib
import subprocess
import sys
import tempfile
import threading
import unittest
from datetime import datetime, timedelta

import listings
from listings import ListingsError, ListingsFile, Programme, StartFields

SAMPLE = os.path.abspath(sys.argv.pop(1))


def read_all(path, **options):
    with ListingsFile(path, **options) as f:
        return list(f)


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="listings-python-test-")
        self.addCleanup(self.dir.cleanup)

    def write(self, name, data):
        path = os.path.join(self.dir.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path


class Items(Scratch):
    def test_sample(self):
        items = read_all(SAMPLE)
        self.assertEqual(len(items), 503)
        self.assertEqual(sum(1 for p in items if p.error is None), 500)
        self.assertEqual(items[0], Programme(1, None, datetime(2019, 3, 4, 6, 0), 45,
                                             timedelta(minutes=45), "BBC One", "Breakfast",
                                             "Signed", ""))
        self.assertEqual(items[40], Programme(41, "Invalid month on line 41", *[None] * 7))

    def test_records(self):
        cases = [  # line of the file, the item's start, duration and length
            (b"1/2/2001\t0930\t30\tA\tB\t\t", datetime(2001, 2, 1, 9, 30), 30, timedelta(minutes=30)),
            (b"29/2/2004\t2359\t1500\tA\tB\t\t", datetime(2004, 2, 29, 23, 59), 1500,
             timedelta(days=1, minutes=60)),
            (b"31/2/2001\t2575\t-30\tA\tB\t\t", StartFields(2001, 2, 31, 25, 75), -30,
             timedelta(minutes=-30)),
            (b"29/2/2001\t0000\t2147483647\tA\tB\t\t", StartFields(2001, 2, 29, 0, 0), 2147483647,
             timedelta(minutes=2147483647)),
            (b"1/1/2020\t-930\t5\tA\tB\t\t", StartFields(2020, 1, 1, 65527, 65506), 5,
             timedelta(minutes=5)),
        ]
        for line, start, duration, length in cases:
            with self.subTest(line=line):
                (item,) = read_all(self.write("one.tsv", line + b"\n"))
                self.assertEqual((item.error, item.start, item.duration, item.length),
                                 (None, start, duration, length))
                self.assertIs(type(item.start), type(start))

    def test_bad_record_keeps_reading(self):
        items = read_all(self.write("bad.tsv", b"1/13/2001\t0930\t30\tA\tB\t\t\n"
                                               b"2/1/2001\t0930\t30\tC\tD\t\t\n"))
        self.assertEqual(items[0], Programme(1, "Invalid month on line 1", *[None] * 7))
        self.assertEqual(items[1].column4, "C")
        self.assertEqual(len(items), 2)


class Decoding(Scratch):
    def column4(self, raw, **options):
        (item,) = read_all(self.write("text.tsv", b"1/2/2001\t0930\t30\t" + raw + b"\tB\t\t\n"),
                           **options)
        return item.column4

    def test_windows_1252_by_default(self):
        self.assertEqual(self.column4(b"Caf\xe9 TV"), "Caf\u00e9 TV")
        self.assertEqual(len(self.column4(b"Caf\xe9 TV")), 7)

    def test_every_high_byte_as_the_codec_decodes_it(self):
        raw = bytes(range(0x80, 0x100))
        for errors in ("surrogateescape", "replace", "ignore"):
            with self.subTest(errors=errors):
                text = self.column4(b"x" + raw, errors=errors)
                self.assertEqual(text, (b"x" + raw).decode("cp1252", errors))
        self.assertEqual(self.column4(b"x" + raw).encode("cp1252", "surrogateescape"), b"x" + raw)

    def test_encodings(self):
        cases = [  # encoding, errors, bytes, text
            ("cp1252", "surrogateescape", b"\x80\x9f\x81", "\u20ac\u0178\udc81"),
            ("windows-1252", "strict", b"\x93Quiz\x94", "\u201cQuiz\u201d"),
            ("latin-1", "strict", b"Caf\xe9 \x80", "Caf\u00e9 \x80"),
            ("utf-8", "strict", b"Caf\xc3\xa9", "Caf\u00e9"),
            ("utf-8", "surrogateescape", b"Caf\xe9", "Caf\udce9"),
        ]
        for encoding, errors, raw, text in cases:
            with self.subTest(encoding=encoding, raw=raw):
                self.assertEqual(self.column4(raw, encoding=encoding, errors=errors), text)

    def test_strict_decoding_fails_at_the_record(self):
        path = self.write("text.tsv", b"1/2/2001\t0930\t30\tA\x81\tB\t\t\n")
        with ListingsFile(path, errors="strict") as f:
            with self.assertRaises(UnicodeDecodeError):
                next(f)

    def test_encoding_checked_when_made(self):
        for options in ({"encoding": "no-such-encoding"}, {"errors": "no-such-handler"}):
            with self.subTest(options=options):
                with self.assertRaises(LookupError):
                    ListingsFile(SAMPLE, **options)
                # Nothing was left open by the failed construction.
                self.assertEqual(len(read_all(SAMPLE)), 503)


class Paths(Scratch):
    def test_path_types(self):
        path = self.write("p.tsv", b"1/2/2001\t0930\t30\tA\tB\t\t\n")
        for given in (path, os.fsencode(path), pathlib.Path(path)):
            with self.subTest(given=given):
                with ListingsFile(given) as f:
                    self.assertEqual(len(list(f)), 1)
                    self.assertEqual(f.name, os.fspath(given))

    def test_nul_in_path(self):
        # The path up to the NUL names a file: it must not be opened.
        prefix = self.write("x", b"1/2/2001\t0930\t30\tA\tB\t\t\n")
        for given in (prefix + "\0y", os.fsencode(prefix) + b"\0y"):
            with self.subTest(given=given):
                with self.assertRaisesRegex(ValueError, "null"):
                    ListingsFile(given)

    def test_not_a_path(self):
        with self.assertRaises(TypeError):
            ListingsFile(3)

    def test_open_failures(self):
        missing = os.path.join(self.dir.name, "missing.tsv")
        under_a_file = os.path.join(SAMPLE, "x.tsv")
        cases = [  # path, the OSError subclass, errno
            (missing, FileNotFoundError, errno.ENOENT),
            (self.dir.name, IsADirectoryError, errno.EISDIR),
            (under_a_file, NotADirectoryError, errno.ENOTDIR),
        ]
        for path, kind, number in cases:
            with self.subTest(path=path):
                with self.assertRaises(kind) as caught:
                    ListingsFile(path)
                error = caught.exception
                self.assertIsInstance(error, ListingsError)
                self.assertEqual((error.errno, error.strerror, error.filename),
                                 (number, "Couldn't open file", path))
                self.assertEqual(str(error), "Couldn't open file: %r (%s)"
                                 % (path, os.strerror(number)))
        # The library's messages are ASCII, whatever the file's encoding.
        with self.assertRaisesRegex(ListingsError, "^Couldn't open file"):
            ListingsFile(missing, encoding="utf-16")
        # Made by hand, as OSError is: the subclass of the cause.
        self.assertIs(type(ListingsError(errno.ENOENT, "x", "y")),
                      listings.ListingsFileNotFoundError)
        self.assertIs(type(ListingsError(errno.EBUSY, "x", "y")), ListingsError)

    def test_permission_denied(self):
        path = self.write("secret.tsv", b"1/2/2001\t0930\t30\tA\tB\t\t\n")
        os.chmod(path, 0)
        # Root reads any file: the check runs as nobody, after the import.
        script = (
            "import errno, os, sys, listings\n"
            "if os.geteuid() == 0: os.setgid(65534); os.setuid(65534)\n"
            "try:\n"
            "    listings.ListingsFile(sys.argv[1])\n"
            "except PermissionError as e:\n"
            "    assert isinstance(e, listings.ListingsError)\n"
            "    assert (e.errno, e.strerror, e.filename) == "
            "(errno.EACCES, \"Couldn't open file\", sys.argv[1]), e\n"
            "    print('PermissionError')\n")
        result = subprocess.run([sys.executable, "-c", script, path], capture_output=True,
                                text=True, check=False, cwd="/")
        self.assertEqual((result.stdout, result.stderr), ("PermissionError\n", ""))


class OneReader(Scratch):
    def test_nested_readers(self):
        other = self.write("other.tsv", b"1/2/2001\t0930\t30\tA\tB\t\t\n")
        expected = read_all(SAMPLE)
        with ListingsFile(SAMPLE) as outer:
            first = next(outer)
            with self.assertRaises(ListingsError) as caught:
                with ListingsFile(other):
                    pass
            self.assertEqual((caught.exception.errno, caught.exception.filename),
                             (errno.EBUSY, other))
            self.assertEqual([first] + list(outer), expected)
        self.assertEqual(len(read_all(other)), 1)

    def test_closed(self):
        f = ListingsFile(SAMPLE)
        next(f)
        f.close()
        f.close()
        self.assertTrue(f.closed)
        for action in (lambda: next(f), lambda: iter(f), lambda: f.position, lambda: f.size,
                       f.__enter__):
            with self.assertRaisesRegex(ValueError, "^I/O operation on closed file.$"):
                action()
        # The with block closes; the library is free for the next reader.
        with ListingsFile(SAMPLE) as g:
            pass
        self.assertTrue(g.closed)
        self.assertEqual(len(read_all(SAMPLE)), 503)

    def test_end_stays_the_end(self):
        with ListingsFile(SAMPLE) as f:
            self.assertEqual(len(list(f)), 503)
            self.assertEqual(list(f), [])
            self.assertEqual((f.position, f.size), (25069, 25069))

    def test_released_when_dropped(self):
        f = ListingsFile(SAMPLE)
        del f
        self.assertEqual(len(read_all(SAMPLE)), 503)


class Threads(Scratch):
    def run_threads(self, targets):
        threads = [threading.Thread(target=t) for t in targets]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
        self.assertFalse(any(t.is_alive() for t in threads), "a thread never finished")

    def test_each_thread_its_own_reader(self):
        # Each read either has the library to itself and gets its own file
        # whole, or is refused at once.
        files = [SAMPLE, self.write("b.tsv", b"2/2/2002\t1000\t60\tOther\tFilm\t\t\n" * 300)]
        expected = [read_all(path) for path in files]
        outcomes = [[], []]

        def reader(index):
            def run():
                for _ in range(100):
                    try:
                        outcomes[index].append(read_all(files[index]) == expected[index])
                    except ListingsError as error:
                        outcomes[index].append(error.errno)
            return run

        self.run_threads([reader(0), reader(1)])
        for results in outcomes:
            self.assertEqual(len(results), 100)
            self.assertTrue(all(r is True or r == errno.EBUSY for r in results), results)
        self.assertIn(True, outcomes[0] + outcomes[1])

    def test_threads_sharing_a_reader(self):
        seen = [[], [], []]
        with ListingsFile(SAMPLE) as f:
            def run(index):
                def take():
                    for p in f:
                        seen[index].append(p.line)
                return take
            self.run_threads([run(i) for i in range(3)])
        lines = sorted(seen[0] + seen[1] + seen[2])
        self.assertEqual(lines, list(range(1, 504)))


if __name__ == "__main__":
    unittest.main()
