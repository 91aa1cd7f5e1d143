#!/usr/bin/env python3
"""Writes the package for DOS users (cmake/dos-package.cmake): a zip laid out
as a FreeDOS package, its texts in CR LF, its manual pages the DOS form of
the pages' sources (man-for-host.awk) as plain text of 80 columns, and a
sample image of 128 x 96 made here.

dos_package.py --out ZIP --version V --date YYYY-MM-DD --awk AWK --filter AWKFILE
               --mandoc MANDOC --readme README.TXT --license LICENSE
               --pages PAGE.1 ... --programs PROGRAM.EXE ..."""

import argparse
import os
import re
import struct
import subprocess
import sys
import zipfile

COLUMNS = 80
DOC = "DOC/HALDUP/"


def crlf(text):
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("ascii")


def page_text(args, page):
    """The page's DOS form rendered as plain ASCII text, no line over 80."""
    dos = subprocess.run([args.awk, "-v", "host=dos", "-f", args.filter, page],
                         capture_output=True, text=True, check=True).stdout
    # mandoc's width leaves room for its own indent of the page's margin.
    out = subprocess.run([args.mandoc, "-T", "ascii", "-O", "width=%d" % (COLUMNS - 2)],
                         input=dos, capture_output=True, text=True, check=True).stdout
    out = re.sub(r".\x08", "", out)  # overstrikes: bold and underline
    lines = []
    for line in out.split("\n"):
        lines += fold(line.rstrip())
    return "\n".join(lines).rstrip("\n") + "\n"


def fold(line):
    """A line of at most 80 columns, or the pieces of a longer one: the pages'
    command lines in their examples are set as they stand, and run to 300
    columns and more. Each piece after the first is indented 4 more than the
    line, and a line breaks at its last blank that fits, else at 80."""
    indent = len(line) - len(line.lstrip(" "))
    pieces = []
    while len(line) > COLUMNS:
        cut = line.rfind(" ", indent + 5, COLUMNS + 1)
        if cut <= 0:
            cut = COLUMNS
        pieces.append(line[:cut].rstrip())
        line = " " * (indent + 4) + line[cut:].lstrip(" ")
    pieces.append(line)
    return pieces


def sample_image(width=128, height=96):
    """An 8-bit grey BMP: a diagonal gradient with a lighter square in it."""
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
    rows = bytearray()
    for y in range(height):
        for x in range(width):
            value = (x * 255 // (width - 1) + y * 255 // (height - 1)) // 2
            if width // 4 <= x < width // 2 and height // 4 <= y < height // 2:
                value = 255 - value // 2
            rows.append(value)
    size = 1078 + len(rows)
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", size, 0, 0, 1078, 40, width, height, 1, 8, 0,
                         len(rows), 2835, 2835, 256, 256)
    return header + palette + bytes(rows)


def lsm(args, programs):
    fields = [
        ("Title", "HALDUP"),
        ("Version", args.version),
        ("Entered-date", args.date),
        ("Description", "Halves or doubles 8-bit BMP images, a few rows at a time"),
        ("Summary", "editions " + ", ".join(p[7] for p in programs) + " of an image halver"),
        ("Keywords", "bmp, image, halve, double, scale"),
        ("Author", "the HALDUP developers"),
        ("Maintained-by", "the HALDUP developers"),
        ("Platforms", "DOS 3.3 or later, 386 or later; DOSBox"),
        ("Copying-policy", "MIT"),
    ]
    return "Begin3\n" + "".join("%-15s %s\n" % (k + ":", v) for k, v in fields) + "End\n"


def main():
    parser = argparse.ArgumentParser()
    for option in ("out", "version", "date", "awk", "filter", "mandoc", "readme", "license"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--pages", nargs="+", required=True)
    parser.add_argument("--programs", nargs="+", required=True)
    args = parser.parse_args()

    programs = [os.path.basename(p).upper() for p in args.programs]
    entries = [("APPINFO/HALDUP.LSM", crlf(lsm(args, programs)))]
    for path, name in zip(args.programs, programs):
        entries.append(("BIN/" + name, open(path, "rb").read()))
    entries.append((DOC + "README.TXT", crlf(open(args.readme, encoding="ascii").read())))
    entries.append((DOC + "LICENSE.TXT", crlf(open(args.license, encoding="ascii").read())))
    for page in args.pages:
        name = os.path.splitext(os.path.basename(page))[0].upper() + ".TXT"
        entries.append((DOC + name, crlf(page_text(args, page))))
    entries.append((DOC + "SAMPLE.BMP", sample_image()))

    year, month, day = (int(n) for n in args.date.split("-"))
    tmp = args.out + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, (year, month, day, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0  # DOS
            z.writestr(info, data)
    os.replace(tmp, args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
