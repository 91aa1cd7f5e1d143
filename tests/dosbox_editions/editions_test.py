#!/usr/bin/env python3
"""HALDUP-A.EXE and HALDUP-B.EXE of a DOS build at work in DOSBox, each case
held to what this build's haldup-a and haldup-b do with the same files and
arguments: a halving and a doubling, a message, a missing source, the usage
screen, B's failure reports and B's screen from the bottom row, in colour and
in monochrome. The files afterwards, the exit status and the bytes of
standard output must be the Linux program's; B's screen must show the text
that the Linux program writes when it has no terminal (its screen's text on
standard error, a line end as CR LF, a move to column 1 as CR), drawn from the
cursor in the attribute found there. The end-to-end tables run on both in
tests/dosbox_tables; these few show that the DOS programs work at all.

Usage: editions_test.py DOS_BUILD_DIR DOSBOX_RUN_DIR HALDUP_A HALDUP_B
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest

DOS_BUILD = LINUX_A = LINUX_B = None
COLUMNS, ROWS = 80, 25
BLINK = 0x80


def bmp(width, height):
    """An 8-bit BMP with a grey palette and packed rows of varied pixels."""
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 1078 + width * height, 0, 0, 1078, 40,
                         width, height, 1, 8, 0, width * height, 0, 0, 256, 256)
    palette = b"".join(bytes([i, i, i, 0]) for i in range(256))
    return header + palette + bytes((x * 37 + y * 11 + x * y) & 0xFF for y in range(height) for x in range(width))


SOURCE = {"in.bmp": bmp(16, 12)}
# name, edition, arguments, files before, and the DOS command tail where it
# is not the arguments joined with a blank (DOS's own separator in a name,
# its blanks and tabs)
CASES = [
    ("halving twice", "a", ["/2", "in.bmp", "out.bmp"], SOURCE),
    ("doubling", "a", ["*1", "in.bmp", "out.bmp"], {"in.bmp": bmp(8, 4)}),
    ("the size message: an odd height", "a", ["/1", "in.bmp", "out.bmp"], {"in.bmp": bmp(8, 5)}),
    ("a missing source", "a", ["/1", "nope.bmp", "out.bmp"], {}),
    ("the usage screen", "a", ["/0", "in.bmp", "out.bmp"], SOURCE),
    ("blanks and tabs between the words", "a", ["/1", "in.bmp", "out.bmp"], SOURCE, "  /1\t in.bmp   out.bmp\t"),
    ("a missing source folder", "a", ["/1", "nodir/in.bmp", "out.bmp"], SOURCE, "/1 nodir\\in.bmp out.bmp"),
    ("halving twice", "b", ["/2", "in.bmp", "out.bmp"], SOURCE),
    ("doubling twice", "b", ["*2", "in.bmp", "out.bmp"], {"in.bmp": bmp(8, 4)}),
    ("the data-error message", "b", ["/1", "in.bmp", "out.bmp"], {"in.bmp": bytes(2000)}),
    ("a missing source: its failure report", "b", ["/1", "nope.bmp", "out.bmp"], {}),
    ("a source cut short in its rows", "b", ["*1", "in.bmp", "out.bmp"], {"in.bmp": bmp(8, 4)[:1078 + 20]}),
    ("the usage screen", "b", ["*x", "in.bmp", "out.bmp"], SOURCE),
    ("blanks and tabs between the words", "b", ["/1", "in.bmp", "out.bmp"], SOURCE, "\t/1  in.bmp\tout.bmp "),
    ("a missing source folder", "b", ["/1", "nodir/in.bmp", "out.bmp"], SOURCE, "/1 nodir\\in.bmp out.bmp"),
    ("a missing target folder", "b", ["/1", "in.bmp", "nodir/out.bmp"], SOURCE, "/1 in.bmp nodir\\out.bmp"),
]
# How the screen stands when each case starts: (attribute, row) and the
# machine (None: colour). The bottom row makes each line end scroll.
SCREENS = [("colour, bottom row", 0x1E, 24, None), ("monochrome, row 3", 0x70, 3, "hercules")]


def run_linux(program, args, files):
    """The Linux program in a folder of `files`, without a terminal: its
    status, standard output, standard error and the files afterwards."""
    with tempfile.TemporaryDirectory(prefix="haldup-dos-smoke-") as folder:
        dosbox_run.write_files(folder, files)
        run = subprocess.run([program, *args], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                             start_new_session=True, timeout=60)
        return run.returncode, run.stdout, run.stderr, dosbox_run.read_folder(folder)


def drawn(stream, attribute, row):
    """The screen after `stream` (text, CR, CR LF) is written at column 1 of
    `row` onto a screen of blanks in `attribute`, in `attribute` without its
    blink bit, each line end on the last row scrolling: the cells and the
    cursor."""
    cells = [[(0x20, attribute)] * COLUMNS for _ in range(ROWS)]
    ink = attribute & ~BLINK
    column = 0
    for byte in stream:
        if byte == 0x0D:
            column = 0
        elif byte == 0x0A:
            row += 1
            if row == ROWS:
                cells = cells[1:] + [[(0x20, ink)] * COLUMNS]
                row -= 1
        else:
            cells[row][column] = (byte, ink)
            column += 1
    return [cell for line in cells for cell in line], (row, column)


class EditionsInDosBox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.linux, cases, cls.keys = {}, [], []
        for name, edition, args, files, *dos_tail in CASES:
            program = LINUX_A if edition == "a" else LINUX_B
            cls.linux[(name, edition)] = run_linux(program, args, files)
            # B's screen from each start; A's text goes to standard output,
            # which is captured, so one start does.
            for screen_name, attribute, row, machine in (SCREENS if edition == "b" else SCREENS[:1]):
                tail = dos_tail[0] if dos_tail else " ".join(args)
                cases.append(dosbox_run.Case("HALDUP-%s.EXE" % edition.upper(), tail, files=files,
                                             screen=dosbox_run.Screen(attribute, row, 0),
                                             machine=machine or dosbox_run.DEFAULT_MACHINE))
                cls.keys.append((name, edition, screen_name, attribute, row))
        cls.outcomes = dict(zip(cls.keys, dosbox_run.run_cases(DOS_BUILD, cases)))

    def test_cases(self):
        for (name, edition, screen_name, attribute, row), dos in self.outcomes.items():
            with self.subTest(edition=edition, case=name, screen=screen_name):
                status, stdout, stderr, files = self.linux[(name, edition)]
                self.assertTrue(dos.ended_normally, dos.note or "ended by kind %s" % dos.kind)
                self.assertEqual(dos.status, status)
                self.assertEqual(dos.stdout, stdout)
                self.assertEqual(dos.files, files)
                if edition == "a":
                    # Nothing on the screen: the text went to standard output
                    # (the cursor moved to column 1, where it stood).
                    self.assertEqual(stderr, b"")
                    expected_cells, cursor = drawn(b"", attribute, row)
                else:
                    expected_cells, cursor = drawn(stderr, attribute, row)
                self.assertEqual(dos.screen.cells, expected_cells)
                self.assertEqual(dos.screen.cursor, cursor)

    def test_cases_do_something(self):
        # The cases reach the paths they name on the Linux program.
        self.assertEqual(self.linux[("halving twice", "a")][3]["out.bmp"][18:26], struct.pack("<ii", 4, 3))
        self.assertEqual(self.linux[("doubling twice", "b")][3]["out.bmp"][18:26], struct.pack("<ii", 32, 16))
        self.assertEqual(self.linux[("a missing source: its failure report", "b")][0], 2)
        self.assertEqual(self.linux[("a source cut short in its rows", "b")][0], 100)
        self.assertIn(b"inadmissible size", self.linux[("the size message: an odd height", "a")][1])
        self.assertIn(b"usage:", self.linux[("the usage screen", "b")][2])
        self.assertIn(b"Runtime error 003", self.linux[("a missing source folder", "b")][1])
        self.assertIn(b"Runtime error 003", self.linux[("a missing target folder", "b")][1])


if __name__ == "__main__":
    DOS_BUILD = os.path.abspath(sys.argv.pop(1))
    sys.path.insert(0, os.path.abspath(sys.argv.pop(1)))
    import dosbox_run  # noqa: E402
    LINUX_A = os.path.abspath(sys.argv.pop(1))
    LINUX_B = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
