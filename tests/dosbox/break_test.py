#!/usr/bin/env python3
"""HALDUP-B.EXE's Ctrl-Break in DOSBox: the key pressed (INT 1Bh, as the
BIOS raises it) while the run clears the temp name and while its rows are
written ends the run at its next screen output with "^C" and a line end,
exit status 255, no failure report, the files as they stand; the Ctrl-Break
vectors are as they were when the program has ended. The runner's CASERUN
presses the key as the program's Nth write through DOS starts.

Usage: break_test.py BUILD_DIR (the DOS build)."""

import os
import re
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_run import Case, Screen, run_cases  # noqa: E402

BUILD = None


def bmp(width, height):
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 1078 + width * height, 0, 0, 1078, 40,
                         width, height, 1, 8, 0, width * height, 0, 0, 256, 256)
    return header + bytes(1024) + bytes((x ^ y) & 0xFF for y in range(height) for x in range(width))


SOURCE = bmp(64, 64)
# The writes of a doubling *1 through DOS: the temp name's record (1), the
# target's header record, twice (2, 3), then its rows from write 4 on, one
# write a source row (DOS sets no disk space aside, so each row's flush
# writes it through).
CLEARING, ROWS = 1, 5


class BreakInDosBox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cases = [Case("HALDUP-B.EXE", "*1 in.bmp out.bmp", files={"in.bmp": SOURCE}, screen=Screen(0x1E, 24, 0),
                      break_at_write=at) for at in (CLEARING, ROWS)]
        cases.append(Case("HALDUP-B.EXE", "*1 in.bmp out.bmp", files={"in.bmp": SOURCE}))
        # Last in the session: a program that stays resident with the
        # Ctrl-Break vectors its own.
        cases.append(Case("PROBE.EXE", "g k"))
        cls.clearing, cls.rows, cls.whole, cls.resident = run_cases(BUILD, cases)

    def ended_by_break(self, o):
        self.assertTrue(o.ended_normally, o.note or "ended by kind %s" % o.kind)
        self.assertEqual(o.status, 255)
        self.assertEqual(o.stdout, b"")  # no failure report
        self.assertTrue(o.vectors_kept)
        self.assertEqual(o.screen.cursor, (24, 0))

    def test_break_while_the_temp_name_is_cleared(self):
        o = self.clearing
        self.ended_by_break(o)
        self.assertEqual(o.screen.text(23).rstrip(), "^C")
        self.assertEqual(o.files, {"in.bmp": SOURCE})

    def test_break_during_the_rows(self):
        o = self.rows
        self.ended_by_break(o)
        # The progress line so far, then the echo on the same row.
        row = o.screen.text(23).rstrip()
        self.assertRegex(row, r"^\d+%\^C$")
        self.assertLess(int(re.match(r"\d+", row).group()), 100)
        self.assertEqual(o.screen.attributes(23)[:len(row)], [0x1E] * len(row))
        # The target as it stands: its header and some of its rows.
        self.assertEqual(o.files["in.bmp"], SOURCE)
        self.assertGreater(len(o.files["out.bmp"]), 1079)
        self.assertLess(len(o.files["out.bmp"]), 1078 + 128 * 128)
        self.assertNotIn("out.tmp", o.files)

    def test_without_the_key(self):
        o = self.whole
        self.assertTrue(o.ended_normally, o.note)
        self.assertEqual(o.status, 0)
        self.assertTrue(o.vectors_kept)
        self.assertEqual(len(o.files["out.bmp"]), 1078 + 128 * 128)


    def test_the_runner_tells_vectors_left_changed(self):
        o = self.resident
        self.assertEqual(o.kind, 3)
        self.assertFalse(o.vectors_kept)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
