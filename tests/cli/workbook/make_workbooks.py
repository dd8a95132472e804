#!/usr/bin/env python3
"""Makes the workbooks the workbook tests read, with the programs preparers
use: LibreOffice (the sample imported with typed columns, en-GB, saved as
.xlsx and .ods, and a sheet of monthly dates as .xlsx), Gnumeric (ssconvert of LibreOffice's .ods into .xlsx and
.ods) and openpyxl (cells written with explicit number formats). Each
workbook NAME.xlsx|.ods comes with NAME.source.tsv: the host's file whose
records the sheet must give back.

usage: make_workbooks.py SAMPLE OUTDIR [--only libreoffice,gnumeric,openpyxl]
"""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile


def libreoffice(sample, out, name="libreoffice", kinds=("xlsx", "ods")):
    # A fresh profile each run: a shared one locks, and keeps settings.
    stem = os.path.splitext(os.path.basename(sample))[0]
    with tempfile.TemporaryDirectory() as profile:
        for kind in kinds:
            # TAB-separated (9), no text delimiter... (34), UTF-8, from line 1,
            # standard column types, en-GB (2057): 4/3/2019 is 4 March.
            subprocess.run(
                ["soffice", "-env:UserInstallation=file://" + profile, "--headless",
                 "--infilter=Text - txt - csv (StarCalc):9,34,UTF8,1,,2057",
                 "--convert-to", kind, "--outdir", profile, sample],
                check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
            shutil.move(os.path.join(profile, stem + "." + kind),
                        os.path.join(out, name + "." + kind))
    shutil.copy(sample, os.path.join(out, name + ".source.tsv"))


# A programme on the 3rd of each month: its date cells, read as the host's
# d/m/yyyy, follow one another day by day only when read month first, and
# are still certain.
MONTHLY = "".join("3/%d/2019\t2100\t60\tBBC Four\tThe Month in Review\t\t\r\n" % month
                  for month in range(1, 13))


def libreoffice_monthly(out):
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "monthly.tsv")
        with open(source, "w", newline="") as f:
            f.write(MONTHLY)
        libreoffice(source, out, "libreoffice_monthly", ("xlsx",))


def gnumeric(sample, out):
    # Gnumeric's own export of the typed cells LibreOffice made.
    ods = os.path.join(out, "libreoffice.ods")
    for kind, exporter in (("xlsx", "Gnumeric_Excel:xlsx2"), ("ods", "Gnumeric_OpenCalc:openoffice")):
        subprocess.run(["ssconvert", "--export-type=" + exporter, ods,
                        os.path.join(out, "gnumeric." + kind)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
    shutil.copy(sample, os.path.join(out, "gnumeric.source.tsv"))


# The rows of the openpyxl workbook: what the cells hold, and the line the
# host's file has for them.
OPENPYXL_ROWS = [
    # date, its format, time, length, channel, title, column 6, column 7
    (datetime.date(2019, 3, 4), "dd/mm/yyyy", (6, 0), (0, 45), "BBC One", "Breakfast", "Signed", ""),
    (datetime.date(2019, 3, 4), "dd/mm/yyyy", (9, 30), (1, 30), "BBC Two", "Café Society", "", "[HD]"),
    (datetime.date(2019, 3, 14), "m/d/yyyy", (12, 5), (0, 5), "ITV1", "£5 – a “deal”", "", ""),
    (datetime.date(2019, 12, 1), "m/d/yyyy", (23, 59), (2, 0), "Channel 4", "Naïve Ärger", "AD", ""),
    (datetime.date(2020, 2, 29), "d mmm yyyy", (0, 0), (10, 0), "Film4", "Épilogue", "", "[S]"),
]


def openpyxl_workbook(out):
    import openpyxl
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "Listings"
    sheet.append(["Date", "Time", "Duration", "Channel", "Title", "Notes", "Flags"])
    lines = ["Date\tTime\tDuration\tChannel\tTitle\tNotes\tFlags"]
    for row, (date, date_format, time, length, *texts) in enumerate(OPENPYXL_ROWS, start=2):
        sheet.cell(row, 1, date).number_format = date_format
        sheet.cell(row, 2, datetime.time(*time)).number_format = "h:mm"
        sheet.cell(row, 3, datetime.time(*length)).number_format = "h:mm"
        for column, text in enumerate(texts, start=4):
            if text:
                sheet.cell(row, column, text)
        lines.append("\t".join([f"{date.day}/{date.month}/{date.year}", "%02d%02d" % time,
                                str(length[0] * 60 + length[1])] + list(texts)))
    # A second sheet, for --sheet.
    other = book.create_sheet("Notes")
    other.append(["not a listing"])
    book.save(os.path.join(out, "openpyxl.xlsx"))
    with open(os.path.join(out, "openpyxl.source.tsv"), "wb") as f:
        f.write("\r\n".join(lines).encode("cp1252") + b"\r\n")


def main():
    sample, out = sys.argv[1], sys.argv[2]
    only = {"libreoffice", "gnumeric", "openpyxl"}
    if len(sys.argv) > 4 and sys.argv[3] == "--only":
        only = set(sys.argv[4].split(","))
    os.makedirs(out, exist_ok=True)
    sample = os.path.abspath(sample)
    if "libreoffice" in only:
        libreoffice(sample, out)
        libreoffice_monthly(out)
    if "gnumeric" in only:
        gnumeric(sample, out)
    if "openpyxl" in only:
        openpyxl_workbook(out)


if __name__ == "__main__":
    main()
