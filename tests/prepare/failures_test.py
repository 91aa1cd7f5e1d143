"""Runs every cause that the README's "When a run fails" lists, of the
data-error message and of the usage screen, on each edition, and checks what
the README and the manual pages say of it: the text shown, the exit status,
and the files left (the old target, a file under the temp name, the source,
and any file the run made). Each cause is taken from the table below, and
each must be named in that README section.

Usage: failures_test.py BUILD_DIR SOURCE_DIR
Exit status 0: all passed; 1: a failure.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

import built_editions
import shown_texts

BUILD, SOURCE = map(os.path.abspath, sys.argv[1:3])
EDITIONS = built_editions.programs(BUILD)
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def bmp(width, height, bits=8, compression=0, fill=7):
    """A BMP with a grey palette and packed rows."""
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 1078 + width * height, 0, 0, 1078, 40,
                         width, height, 1, bits, compression, width * height, 0, 0, 256, 256)
    palette = b"".join(bytes([i, i, i, 0]) for i in range(256))
    return header + palette + bytes([fill]) * (width * height)


def padded(width, height):
    """A BMP as other programs write it: each row padded to 4 bytes."""
    row = (width + 3) // 4 * 4
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 1078 + row * height, 0, 0, 1078, 40,
                         width, height, 1, 8, 0, 0, 0, 0, 256, 256)
    return header + b"".join(bytes([i, i, i, 0]) for i in range(256)) + bytes(row * height)


def png(width, height):
    """A grey PNG, all black."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(width) for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


GOOD = bmp(16, 8)
OLD = bmp(4, 3, fill=9)      # the target before the run
KEPT = b"under the temp name"  # a file under the temp name before the run

# What a name holds after the run: the bytes it held before, none (the name is
# gone), the empty file, the 1078-byte header block alone, or an image of a size.
SAME, ABSENT, EMPTY, HEADER = "as it was", "absent", "empty", "header block alone"


def image(width, height):
    return ("image", width, height)


DATA, SIZE = shown_texts.DATA_ERROR, shown_texts.SIZE
USAGE = "n -number of transformations (1 to 9)"
MESSAGES = (DATA, SIZE, USAGE)
DONE = {"haldup-a": "100% ", "haldup-b": "100%", "haldup-c": "100 %"}

# After the data-error message (or the size message) in pass 1.
A_REFUSED = (DATA, 0, {"out.bmp": SAME, "out.tmp": ABSENT})
C_REFUSED = (DATA, 0, {"out.bmp": EMPTY, "out.tmp": SAME})
# After the usage screen: every file as it was.
UNTOUCHED = (USAGE, 0, {})


def refused(edition_c=C_REFUSED):
    return {"haldup-a": A_REFUSED, "haldup-b": A_REFUSED, "haldup-c": edition_c}


def same_everywhere(outcome):
    return {edition: outcome for edition in EDITIONS}


def long_name(work, length, stem):
    """An absolute name of `length` characters in `work`, ending in .bmp."""
    return os.path.join(work, stem * (length - len(work) - 5) + ".bmp")


# An absolute name of 100 characters, the source's and the target's.
LONG_SOURCE, LONG_TARGET = (100, "s"), (100, "t")


# The causes: (name, the words the README section names it by, the files
# before the run, the command line after the program's name (a function of
# the work folder where a name depends on it), what each edition does).
# Every run also has the old target out.bmp and a file under its temp name,
# out.tmp (in.tmp when the target is in.bmp), each as it was unless said.
CASES = [
    ("a missing source", ["a missing source"], {}, ["/1", "in.bmp", "out.bmp"], {
        "haldup-a": (DATA, 0, {"out.bmp": SAME, "out.tmp": ABSENT, "in.bmp": ABSENT}),
        "haldup-b": ("Runtime error 002 at 0000:00C6.", 2,
                     {"out.bmp": SAME, "out.tmp": ABSENT, "in.bmp": ABSENT}),
        "haldup-c": (DATA, 0, {"out.bmp": EMPTY, "out.tmp": SAME, "in.bmp": EMPTY})}),
    ("a PNG", ["PNG"], {"in.bmp": png(16, 8)}, ["/1", "in.bmp", "out.bmp"], refused()),
    ("a 24-bit BMP", ["24-bit BMP"], {"in.bmp": bmp(16, 8, bits=24)},
     ["/1", "in.bmp", "out.bmp"], refused()),
    ("a 4-bit BMP", ["4-bit"], {"in.bmp": bmp(16, 8, bits=4)}, ["/1", "in.bmp", "out.bmp"],
     refused()),
    ("a 1-bit BMP", ["1-bit BMP"], {"in.bmp": bmp(16, 8, bits=1)},
     ["/1", "in.bmp", "out.bmp"], refused()),
    ("a compressed BMP", ["compressed (RLE) BMP"], {"in.bmp": bmp(16, 8, compression=1)},
     ["/1", "in.bmp", "out.bmp"], refused()),
    ("padded rows", ["padded rows"], {"in.bmp": padded(6, 4)}, ["/1", "in.bmp", "out.bmp"],
     refused()),
    ("a header cut before its bit count", ["header cut short", "28 bytes"],
     {"in.bmp": GOOD[:28]}, ["/1", "in.bmp", "out.bmp"], refused()),
    ("a header cut short after its bit count", ["header cut short", "reads as far as it goes"],
     {"in.bmp": GOOD[:500]}, ["/1", "in.bmp", "out.bmp"], {
         "haldup-a": ("100% ", 255, {"out.bmp": image(8, 4), "out.tmp": ABSENT}),
         "haldup-b": A_REFUSED, "haldup-c": C_REFUSED}),
    ("the header block alone", ["1078 bytes", "Error 5  at pgm-ctr: 650"],
     {"in.bmp": GOOD[:1078]}, ["/1", "in.bmp", "out.bmp"], {
         "haldup-a": ("100% ", 255, {"out.bmp": image(8, 4), "out.tmp": ABSENT}),
         "haldup-b": A_REFUSED,
         "haldup-c": ("Error 5  at pgm-ctr: 650", 0, {"out.bmp": HEADER, "out.tmp": SAME})}),
    ("a target that is the source", ["a target that is the source"], {"in.bmp": GOOD,
     "in.tmp": KEPT}, ["/1", "in.bmp", "in.bmp"], same_everywhere(UNTOUCHED)),
    ("the source by another name", ["`./in.bmp`"], {"in.bmp": GOOD, "in.tmp": KEPT},
     ["/1", "in.bmp", "./in.bmp"], same_everywhere(UNTOUCHED)),
    # A 100-character absolute target: its first dot is its 97th character.
    ("a 100-character absolute target", ["100-character absolute path", "79 characters"],
     {"in.bmp": GOOD}, lambda work: ["/1", "in.bmp", long_name(work, *LONG_TARGET)], {
         "haldup-a": UNTOUCHED, "haldup-b": UNTOUCHED,
         "haldup-c": (DONE["haldup-c"], 0, {LONG_TARGET: image(8, 4)})}),
    ("a 100-character absolute source", ["longer source"], {LONG_SOURCE: GOOD},
     lambda work: ["/1", long_name(work, *LONG_SOURCE), "out.bmp"], {
         "haldup-a": UNTOUCHED,
         "haldup-b": ("Runtime error 002 at 0000:00C6.", 2, {"out.tmp": ABSENT}),
         "haldup-c": (DONE["haldup-c"], 0, {"out.bmp": image(8, 4), "out.tmp": ABSENT})}),
    ("an 80-character target with an early dot", ["first 79 characters"], {"in.bmp": GOOD},
     ["/1", "in.bmp", "t" * 76 + ".bmp"], {
         "haldup-a": UNTOUCHED,
         "haldup-b": ("100%", 0, {"t" * 76 + ".bm": image(8, 4)}),
         "haldup-c": (DONE["haldup-c"], 0, {"t" * 76 + ".bmp": image(8, 4)})}),
    ("a target of 128 characters", ["127 characters", "Error 64  at pgm-ctr: 270"],
     {"in.bmp": GOOD}, ["/2", "in.bmp", "t" * 124 + ".bmp"], {
         "haldup-a": UNTOUCHED, "haldup-b": UNTOUCHED,
         "haldup-c": ("Error 64  at pgm-ctr: 270", 0, {"t" * 124 + ".bmp": image(8, 4)})}),
    ("a blank in the source name", ["a blank in", "`haldup-c /1 my pic.bmp out.bmp`"],
     {"my pic.bmp": GOOD}, ["/1", "my pic.bmp", "out.bmp"], {
         "haldup-a": (DONE["haldup-a"], 0, {"out.bmp": image(8, 4), "out.tmp": ABSENT}),
         "haldup-b": UNTOUCHED,
         "haldup-c": (DATA, 0, {"my": EMPTY, "pic.bmp out.bmp": EMPTY})}),
    # What cmd.exe hands over when single quotes are typed: the quotes.
    ("single quotes around the operation", ["single quotes", "`'*1'`"], {"in.bmp": GOOD},
     ["'*1'", "in.bmp", "out.bmp"], same_everywhere(UNTOUCHED)),
    ("single quotes around a name", ["single quotes", "`'in.bmp'`"], {"in.bmp": GOOD},
     ["/1", "'in.bmp'", "out.bmp"], {
         "haldup-a": A_REFUSED,
         "haldup-b": ("Runtime error 002 at 0000:00C6.", 2, {"out.tmp": ABSENT}),
         "haldup-c": (DATA, 0, {"out.bmp": EMPTY, "'in.bmp'": EMPTY})}),
    ("a halving too wide for edition C's string space", ["Error 14", "1078-byte header"],
     {"in.bmp": bmp(26120, 2)}, ["/1", "in.bmp", "out.bmp"], {
         "haldup-a": (SIZE, 0, {"out.tmp": ABSENT}), "haldup-b": (SIZE, 0, {"out.tmp": ABSENT}),
         "haldup-c": ("Error 14  at pgm-ctr: 640", 0, {"out.bmp": HEADER})}),
    ("a message in a later pass", ["a message in a later pass"], {"in.bmp": bmp(16, 6)},
     ["/2", "in.bmp", "out.bmp"],
     same_everywhere((SIZE, 0, {"out.bmp": ABSENT, "out.tmp": image(8, 3)}))),
]


def readme_section():
    text = open(os.path.join(SOURCE, "README.md"), encoding="utf-8").read()
    match = re.search(r"^## When a run fails\n(.*?)(?=^## )", text, re.M | re.S)
    if not match:
        fail("README.md has no section \"## When a run fails\"")
        return ""
    return " ".join(match.group(1).split())


def holds(path, want):
    """Whether the file at path is as wanted; the reason when it is not."""
    if want == ABSENT:
        return None if not os.path.lexists(path) else "is there"
    if not os.path.isfile(path):
        return "is missing"
    data = open(path, "rb").read()
    if want == EMPTY:
        return None if not data else f"holds {len(data)} bytes, not none"
    if want == HEADER:
        return None if len(data) == 1078 else f"holds {len(data)} bytes, not 1078"
    if isinstance(want, bytes):
        return None if data == want else "was changed"
    _, width, height = want
    if len(data) < 26 or struct.unpack_from("<ii", data, 18) != (width, height) \
            or len(data) != 1078 + width * height:
        return f"is no {width} x {height} image ({len(data)} bytes)"
    return None


def run_case(name, files, args, edition, outcome):
    text_wanted, status_wanted, wanted = outcome
    with tempfile.TemporaryDirectory(dir="/tmp") as work:
        def path(key):
            return long_name(work, *key) if isinstance(key, tuple) else os.path.join(work, key)
        before = dict(files)
        before.setdefault("out.bmp", OLD)
        if "in.tmp" not in before:
            before["out.tmp"] = KEPT
        for key, data in before.items():
            open(path(key), "wb").write(data)
        line = args(work) if callable(args) else args
        result = subprocess.run([os.path.join(BUILD, edition)] + line, cwd=work,
                                capture_output=True, stdin=subprocess.DEVNULL, timeout=120,
                                start_new_session=True)  # no terminal: B's and C's text on stderr
        shown = (result.stdout + result.stderr).decode("latin-1")
        where = f"{edition}, {name}"
        if text_wanted not in shown:
            fail(f"{where}: shows {shown[-200:]!r}, not {text_wanted!r}")
        for message in MESSAGES:
            if message != text_wanted and message in shown:
                fail(f"{where}: shows {message!r} as well")
        if result.returncode != status_wanted:
            fail(f"{where}: status {result.returncode}, not {status_wanted}")
        expected = {path(key): before[key] if want == SAME else want
                    for key, want in wanted.items()}
        for key, data in before.items():
            expected.setdefault(path(key), data)
        for file, want in expected.items():
            wrong = holds(file, want)
            if wrong:
                fail(f"{where}: {os.path.basename(file)[:40]} {wrong}")
        for left in os.listdir(work):
            if os.path.join(work, left) not in expected:
                fail(f"{where}: left a file {left[:40]!r} that the README does not name")


def main():
    section = readme_section()
    for name, words, files, args, outcomes in CASES:
        for word in words:
            if " ".join(word.split()) not in section:
                fail(f"README.md, When a run fails: the cause '{name}' is not named ({word!r})")
        for edition in EDITIONS:
            run_case(name, files, args, edition, outcomes[edition])
    print(f"{len(CASES)} causes run on {len(EDITIONS)} editions: "
          + ("as the README says" if not failures else f"{len(failures)} failures"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
