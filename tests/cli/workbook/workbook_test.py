#!/usr/bin/env python3
"""The tool on workbooks as preparers bring them, and on broken ones.

usage: workbook_test.py EMULATOR TOOL GROUP [ARGS]
  records DIR...         every NAME.xlsx|.ods in each DIR gives the records
                         of NAME.source.tsv through check, show and fix -o
  regenerate SAMPLE DIR  makes the workbooks afresh with LibreOffice,
                         Gnumeric and openpyxl (make_workbooks.py), then
                         runs `records` on them
  malformed DIR [--as BYTES]  each broken workbook is one error and exit 2,
                         under an address-space bound where prlimit exists
EMULATOR: a CMake list, may be empty.
"""
import io
import json
import os
import shutil
import struct
import subprocess
import sys
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
TIMEOUT = 120


class Tool:
    def __init__(self, emulator, tool):
        self.prefix = [part for part in emulator.split(";") if part] + [tool]
        self.limit = []

    def run(self, *args, stdin=None):
        return subprocess.run(self.limit + self.prefix + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=TIMEOUT, input=stdin)

    def records(self, path, *options):
        """The records show gives, without their line numbers."""
        done = self.run("show", "--format", "jsonl", *options, path)
        if done.returncode not in (0, 1):
            raise AssertionError("show %s: exit %d: %s" % (path, done.returncode, done.stderr))
        records = []
        for line in done.stdout.splitlines():
            value = json.loads(line)
            del value["line"]
            records.append(value)
        return records

    def summary(self, path):
        done = self.run("check", "--format", "jsonl", path)
        lines = [json.loads(line) for line in done.stdout.splitlines()]
        summary = [line for line in lines if line["type"] == "summary"][0]
        return done.returncode, summary["records"], summary["errors"], lines


def records_group(tool, dirs, scratch):
    failures = 0
    cases = 0
    for directory in dirs:
        for name in sorted(os.listdir(directory)):
            stem, ext = os.path.splitext(name)
            if ext not in (".xlsx", ".ods"):
                continue
            cases += 1
            book = os.path.join(directory, name)
            source = os.path.join(directory, stem + ".source.tsv")
            problems = []
            expected = tool.records(source)
            if not expected:
                problems.append("the source has no records")
            got = tool.records(book)
            if got != expected:
                problems.append("show: %d records, the source %d; first difference: %s" % (
                    len(got), len(expected),
                    next((g, e) for g, e in zip(got + [None], expected + [None]) if g != e)))
            # check counts what the library reads: the same records and errors.
            book_check = tool.summary(book)
            source_check = tool.summary(source)
            if book_check[1:3] != source_check[1:3]:
                problems.append("check: %s records and errors, the source %s" % (
                    book_check[1:3], source_check[1:3]))
            for line in book_check[3]:
                if line["type"] == "diagnostic" and line["line"] != 0 and not line.get("cell"):
                    problems.append("check: a diagnostic without its cell: %s" % line)
                    break
            # fix -o writes the host's file: its records are the fixed source's.
            out = os.path.join(scratch, stem + "." + ext[1:] + ".tsv")
            fixed_source = os.path.join(scratch, stem + ".source.fixed.tsv")
            done = tool.run("fix", book, "-o", out)
            tool.run("fix", source, "-o", fixed_source)
            if done.returncode not in (0, 1) or not os.path.exists(out):
                problems.append("fix -o: exit %d: %s" % (done.returncode, done.stderr))
            elif tool.records(out) != tool.records(fixed_source):
                problems.append("fix -o: the result's records are not the fixed source's")
            else:
                with open(out, "rb") as f:
                    data = f.read()
                try:
                    data.decode("cp1252")
                except UnicodeDecodeError:
                    problems.append("fix -o: the result is not Windows-1252")
            # To standard output, with LF line ends, alike.
            done = tool.run("fix", "--line-ends", "lf", book)
            if done.returncode not in (0, 1) or b"\r" in done.stdout:
                problems.append("fix to standard output: exit %d" % done.returncode)
            # The workbook is never rewritten.
            with open(book, "rb") as f:
                before = f.read()
            done = tool.run("fix", "--in-place", book)
            with open(book, "rb") as f:
                after = f.read()
            if done.returncode != 2 or before != after or b"--in-place" not in done.stderr:
                problems.append("fix --in-place: exit %d, workbook %s" % (
                    done.returncode, "unchanged" if before == after else "CHANGED"))
            # The XMLTV and HTML outputs read it as they read text.
            for fmt in ("xmltv", "html"):
                a = tool.run("show", "--format", fmt, book)
                b = tool.run("show", "--format", fmt, source)
                if a.returncode != b.returncode or not a.stdout:
                    problems.append("show --format %s: exit %d, the source %d" % (
                        fmt, a.returncode, b.returncode))
            for p in problems:
                print("%s: %s" % (book, p))
            failures += bool(problems)
    if cases == 0:
        print("no workbooks in %s" % " ".join(dirs))
        return 1
    print("%d workbooks, %d failed" % (cases, failures))
    return 1 if failures else 0


def sheet_group(tool, directory, scratch):
    """--sheet by name and number, and the note of which sheet was read."""
    book = os.path.join(directory, "openpyxl.xlsx")
    failures = 0
    checks = [
        (["check", book], 0, b'note: read sheet "Listings" (1 of 2)'),
        (["check", "--sheet", "2", book], 1, b"(Notes!"),
        (["check", "--sheet", "Notes", book], 1, b"(Notes!"),
        (["check", "--sheet", "3", book], 2, b'no sheet 3: it has 2 ("Listings", "Notes")'),
        (["check", "--sheet", "Week", book], 2, b'no sheet named "Week"'),
        # A name read in the message adds nothing to it, whatever its words.
        (["fix", "--sheet", "out of memory", book], 2,
         b'no sheet named "out of memory"; its sheets: "Listings", "Notes"\n'),
    ]
    for args, status, text in checks:
        done = tool.run(*args)
        if done.returncode != status or text not in done.stdout + done.stderr:
            print("%s: exit %d (wanted %d), no %r in:\n%s%s" % (
                " ".join(args), done.returncode, status, text, done.stdout.decode(),
                done.stderr.decode()))
            failures += 1
    done = tool.run("check", "--format", "jsonl", book)
    first = [json.loads(l) for l in done.stdout.splitlines() if b'"header-row"' in l][0]
    if first.get("sheet") != "Listings" or first.get("cell") != "Listings!1:1":
        print("check --format jsonl: sheet and cell: %s" % first)
        failures += 1
    # From standard input, recognised by its content alone.
    with open(book, "rb") as f:
        done = tool.run("check", "-", stdin=f.read())
    if done.returncode != 0 or b'<stdin>: note: read sheet "Listings" (1 of 2)' not in done.stdout:
        print("check - < openpyxl.xlsx: exit %d: %s" % (done.returncode, done.stdout))
        failures += 1
    # A line break in a cell would split the record: a space, and said so.
    broken = os.path.join(scratch, "line-break.xlsx")
    with open(broken, "wb") as f:
        f.write(xlsx(sheet=b"<worksheet><sheetData>" + ROW.replace(
            b"<c r=\"E1\" t=\"s\"><v>1</v></c>",
            b"<c r=\"E1\" t=\"inlineStr\"><is><t>Break\nfast</t></is></c>") +
            b"</sheetData></worksheet>"))
    said = "cell E1 holds a line break, written as a space"
    check = tool.run("check", broken)
    fix = tool.run("fix", broken, "-o", os.path.join(scratch, "line-break.tsv"))
    with open(os.path.join(scratch, "line-break.tsv"), "rb") as f:
        result = f.read()
    if (("line-break.xlsx:1: (Listings!E1) warning: " + said).encode() not in check.stdout or
            ("line-break.xlsx:1: fixed: " + said).encode() not in fix.stderr + fix.stdout or
            not result.startswith(b"4/3/2019\t0600\t45\tBBC One\tBreak fast\t\t\n")):
        print("a line break in a cell: check %r, fix %r, result %r" % (
            check.stdout, fix.stderr + fix.stdout, result[:80]))
        failures += 1
    return failures


# ---- broken workbooks -----------------------------------------------------

def zip_bytes(members, compress=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compress) as z:
        for name, data in members:
            z.writestr(name, data)
    return buffer.getvalue()


CONTENT_TYPES = b'<?xml version="1.0"?><Types xmlns="x"/>'
ROOT_RELS = (b'<Relationships><Relationship Id="rId1" Type="http://x/officeDocument" '
             b'Target="xl/workbook.xml"/></Relationships>')
WORKBOOK = b'<workbook><sheets><sheet name="Listings" sheetId="1" r:id="rId1"/></sheets></workbook>'
WORKBOOK_RELS = (b'<Relationships><Relationship Id="rId1" Type="http://x/worksheet" '
                 b'Target="worksheets/sheet1.xml"/>'
                 b'<Relationship Id="rId2" Type="http://x/sharedStrings" '
                 b'Target="sharedStrings.xml"/></Relationships>')
ROW = (b'<row r="1"><c r="A1" t="inlineStr"><is><t>4/3/2019</t></is></c><c r="B1"><v>600</v></c>'
       b'<c r="C1"><v>45</v></c><c r="D1" t="s"><v>0</v></c><c r="E1" t="s"><v>1</v></c></row>')
STRINGS = b'<sst><si><t>BBC One</t></si><si><t>Breakfast</t></si></sst>'


def xlsx(sheet=None, strings=STRINGS, drop=(), extra=()):
    sheet = sheet if sheet is not None else b"<worksheet><sheetData>" + ROW + b"</sheetData></worksheet>"
    members = [("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS),
               ("xl/workbook.xml", WORKBOOK), ("xl/_rels/workbook.xml.rels", WORKBOOK_RELS),
               ("xl/worksheets/sheet1.xml", sheet), ("xl/sharedStrings.xml", strings)]
    return zip_bytes([m for m in members if m[0] not in drop] + list(extra))


def ods(table_rows, manifest=b"<manifest/>"):
    content = (b'<office:document-content><office:body><office:spreadsheet>'
               b'<table:table table:name="Listings">' + table_rows +
               b'</table:table></office:spreadsheet></office:body></office:document-content>')
    return zip_bytes([("mimetype", b"application/vnd.oasis.opendocument.spreadsheet"),
                      ("META-INF/manifest.xml", manifest), ("content.xml", content)],
                     zipfile.ZIP_STORED if len(content) < 100 else zipfile.ZIP_DEFLATED)


def patch_declared_size(data, name, size):
    """The zip with member `name`'s declared size changed in its directory."""
    data = bytearray(data)
    at = 0
    while True:
        at = data.find(b"PK\x01\x02", at)
        length = struct.unpack_from("<H", data, at + 28)[0]
        if bytes(data[at + 46:at + 46 + length]) == name.encode():
            struct.pack_into("<I", data, at + 24, size)
            return bytes(data)
        at += 46


def with_flag(data, flag):
    """Every member marked with general-purpose `flag` (bit 0: encrypted)."""
    data = bytearray(data)
    for signature, offset in ((b"PK\x01\x02", 8), (b"PK\x03\x04", 6)):
        at = 0
        while (at := data.find(signature, at)) >= 0:
            struct.pack_into("<H", data, at + offset, struct.unpack_from("<H", data, at + offset)[0] | flag)
            at += 4
    return bytes(data)


def corrupt_member(data, name):
    """The zip with a byte of member `name`'s compressed data flipped."""
    z = zipfile.ZipFile(io.BytesIO(data))
    info = z.getinfo(name)
    at = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra) + info.compress_size // 2
    data = bytearray(data)
    data[at] ^= 0x55
    return bytes(data)


def compound_file(encrypted):
    """An OLE compound file's first sector, as Excel writes an encrypted
    workbook (its EncryptionInfo stream named in UTF-16) or an .xls one."""
    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 504
    name = ("EncryptionInfo" if encrypted else "Workbook").encode("utf-16-le")
    return header + name + b"\0" * (512 - len(name))


def malformed_cases():
    good = xlsx()
    xlsx_stored = zip_bytes([(i.filename, zipfile.ZipFile(io.BytesIO(good)).read(i))
                             for i in zipfile.ZipFile(io.BytesIO(good)).infolist()], zipfile.ZIP_STORED)
    deep = b"<worksheet>" + b"<a>" * 100000 + b"</a>" * 100000 + b"</worksheet>"
    laughs = (b'<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol">'
              b'<!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">]>'
              b'<sst><si><t>&lol2;</t></si></sst>')
    many_strings = b"<sst>" + b"".join(b"<si><t>%d</t></si>" % k for k in range(2000000)) + b"</sst>"
    rels_with_styles = WORKBOOK_RELS.replace(
        b"</Relationships>",
        b'<Relationship Id="rId3" Type="http://x/styles" Target="styles.xml"/></Relationships>')
    big_styles = b"<styleSheet>" + b" " * 50000000 + b"</styleSheet>"
    bomb = zip_bytes([("[Content_Types].xml", CONTENT_TYPES), ("_rels/.rels", ROOT_RELS),
                      ("xl/workbook.xml", WORKBOOK), ("xl/_rels/workbook.xml.rels", rels_with_styles),
                      ("xl/styles.xml", big_styles),
                      ("xl/worksheets/sheet1.xml",
                       b"<worksheet><sheetData>" + ROW + b"</sheetData></worksheet>"),
                      ("xl/sharedStrings.xml", STRINGS)])
    lying = patch_declared_size(good, "xl/worksheets/sheet1.xml", 40)
    repeated = (b'<table:table-row table:number-rows-repeated="1000000">'
                b'<table:table-cell table:number-columns-repeated="16000" office:value-type="string">'
                b'<text:p>a long text in every cell</text:p></table:table-cell></table:table-row>')
    return [
        # name, bytes, what the one error says
        ("text.xlsx", b"4/3/2019\t0600\t45\tBBC One\tBreakfast\t\t\n", "not a zip archive"),
        ("cut.xlsx", good[:len(good) // 2], "end record is missing"),
        ("directory.xlsx", good[:-22] + b"PK\x05\x06" + b"\0" * 4 + b"\x06\0\x06\0" +
         struct.pack("<II", 1000000, 1000000) + b"\0\0", "directory lies outside the file"),
        ("inflate.xlsx", corrupt_member(good, "xl/worksheets/sheet1.xml"), "damaged"),
        ("crc.xlsx", corrupt_member(xlsx_stored, "xl/worksheets/sheet1.xml"), "CRC-32"),
        ("missing.xlsx", xlsx(drop=("xl/worksheets/sheet1.xml",)), "has no part xl/worksheets/sheet1.xml"),
        ("not-a-workbook.xlsx", zip_bytes([("hello.txt", b"hello")]), "not a workbook"),
        ("encrypted.xlsx", compound_file(True), "encrypted"),
        ("old.xls", compound_file(False), "old Excel workbook"),
        ("zip-encrypted.xlsx", with_flag(good, 1), "encrypted"),
        ("encrypted.ods", ods(b"", b'<manifest><file-entry><encryption-data/></file-entry></manifest>'),
         "encrypted"),
        ("bomb.xlsx", bomb, "zip bomb"),
        ("lying-size.xlsx", lying, "does not inflate to its declared 40 bytes"),
        ("entities.xlsx", xlsx(strings=laughs), "document type declaration"),
        ("deep.xlsx", xlsx(sheet=deep), "nest more than"),
        ("strings.xlsx", xlsx(strings=many_strings, sheet=b"<worksheet><sheetData><row r=\"1\">"
                              b"<c r=\"A1\" t=\"s\"><v>2000000</v></c></row></sheetData></worksheet>"),
         "shared string 2000000"),
        ("range.xlsx", xlsx(sheet=b'<worksheet><dimension ref="A1:E1"/><sheetData>' + ROW +
                            b'<row r="5"><c r="H5"><v>1</v></c></row></sheetData></worksheet>'),
         "past its declared range"),
        ("far.xlsx", xlsx(sheet=b'<worksheet><sheetData><row r="2000000"><c r="A2000000"><v>1</v>'
                          b'</c></row></sheetData></worksheet>'), "past the last row"),
        ("order.xlsx", xlsx(sheet=b'<worksheet><sheetData><row r="5"/><row r="2"/></sheetData></worksheet>'),
         "out of order"),
        ("broken-xml.xlsx", xlsx(sheet=b"<worksheet><sheetData><row><c>"), "not well-formed"),
        ("repeated.ods", ods(repeated), "more text than"),
    ]


def malformed_group(tool, scratch, limit):
    if limit and shutil.which("prlimit"):
        tool.limit = ["prlimit", "--as=%d" % limit, "--"]
    failures = 0
    for name, data, wanted in malformed_cases():
        path = os.path.join(scratch, name)
        with open(path, "wb") as f:
            f.write(data)
        for command in (["check"], ["show"], ["fix", "-o", os.path.join(scratch, "out.tsv")]):
            try:
                done = tool.run(*command, path)
            except subprocess.TimeoutExpired:
                print("%s %s: no answer in %d s" % (command[0], name, TIMEOUT))
                failures += 1
                continue
            errors = done.stderr.decode("utf-8", "replace").splitlines()
            if (done.returncode != 2 or len(errors) != 1 or "error:" not in errors[0] or
                    wanted not in errors[0]):
                print("%s %s: exit %d (wanted 2 and one error line with %r): %s" % (
                    command[0], name, done.returncode, wanted, errors[:3]))
                failures += 1
        os.remove(path)
    print("%d malformed workbooks, %d failures" % (len(malformed_cases()), failures))
    return 1 if failures else 0


def main():
    emulator, tool_path, group = sys.argv[1], sys.argv[2], sys.argv[3]
    args = sys.argv[4:]
    tool = Tool(emulator, tool_path)
    scratch = os.path.join(os.getcwd(), "workbook-scratch-" + group)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    if group == "records":
        status = records_group(tool, args, scratch)
        status |= sheet_group(tool, args[0], scratch) != 0
    elif group == "regenerate":
        sample, out = args
        shutil.rmtree(out, ignore_errors=True)
        # Debian's Python, which has openpyxl.
        python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
        subprocess.run([python, os.path.join(HERE, "make_workbooks.py"), sample, out], check=True)
        status = records_group(tool, [out], scratch)
    elif group == "malformed":
        limit = int(args[1]) if len(args) > 1 and args[0] == "--as" else 0
        status = malformed_group(tool, scratch, limit)
    else:
        sys.exit("unknown group " + group)
    shutil.rmtree(scratch, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
