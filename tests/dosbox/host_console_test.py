#!/usr/bin/env python3
"""The DOS host's console (host/dos_console.cpp) in DOSBox, through
HOSTCON.EXE: the screen's text, colours, line ends and columns at a
coloured cursor on the last row, in colour and in monochrome mode 7;
standard output as redirected; the width, the clock and the break key.

Usage: host_console_test.py BUILD_DIR (the DOS build)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_run import MONOCHROME_MACHINE, Case, Screen, run_cases  # noqa: E402

BUILD = None
# The seam's colours 1 (red) on 7 (light grey): the PC's red is 4.
RED_ON_GREY = 0x74
DRAWING = "t:AB k:1:7 t:CD d t:EF n t:G c:5 t:H h:IJ"
FULL_ROW = "0123456789" * 8


def expected_drawing(screen, attribute):
    """DRAWING at the cursor on the last row, that row blank in
    `attribute`: AB and EF in the attribute found there, CD red on grey; the
    line end scrolls; G, then H at column 5 and IJ after it."""
    rows = [[(0x20, attribute)] * 80 for _ in range(25)]
    rows[23][0:6] = [(ord("A"), attribute), (ord("B"), attribute), (ord("C"), RED_ON_GREY),
                     (ord("D"), RED_ON_GREY), (ord("E"), attribute), (ord("F"), attribute)]
    rows[24][0] = (ord("G"), attribute)
    rows[24][4:7] = [(ord("H"), attribute), (ord("I"), attribute), (ord("J"), attribute)]
    return [cell for row in rows for cell in row]


class HostConsoleInDosBox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cases = {
            "colour": Case("HOSTCON.EXE", DRAWING, screen=Screen(0x1E, 24, 0)),
            "monochrome": Case("HOSTCON.EXE", DRAWING, screen=Screen(0x07, 24, 0), machine=MONOCHROME_MACHINE),
            "blink off": Case("HOSTCON.EXE", "t:A b t:B", screen=Screen(0x9E, 0, 0)),
            "standard output redirected": Case("HOSTCON.EXE", "o:one~two o:three i w"),
            "standard output on the screen": Case("HOSTCON.EXE", "i", stdout=False, screen=Screen(0x07, 2, 0)),
            "clock and break": Case("HOSTCON.EXE", "z g"),
            "a full row, then a line end": Case("HOSTCON.EXE", "t:%s n t:X" % FULL_ROW, screen=Screen(0x07, 24, 0)),
            "a full row, then more text": Case("HOSTCON.EXE", "t:%s t:Y" % FULL_ROW, screen=Screen(0x07, 24, 0)),
            "a graphics screen": Case("HOSTCON.EXE", "m:19 c:5 v t:A v"),
            "no memory, the text on standard output": Case("HOSTCON.EXE", "o:before e:o N o:after"),
            "no memory, the text on the screen": Case("HOSTCON.EXE", "t:AB e:s N t:after", screen=Screen(0x1E, 24, 0)),
            "no memory, no text set": Case("HOSTCON.EXE", "o:before N o:after"),
        }
        names = list(cls.cases)
        cls.outcomes = dict(zip(names, run_cases(BUILD, [cls.cases[n] for n in names])))

    def outcome(self, name, status=0):
        o = self.outcomes[name]
        self.assertTrue(o.ended_normally, o.note)
        self.assertEqual(o.status, status)
        return o

    def test_no_memory(self):
        # A plain new that finds no memory ends the program through the
        # terminate handler that EndOnTerminate set: its text where it says,
        # its status; without one, the run-time's own status for it.
        self.assertEqual(self.outcome("no memory, the text on standard output", 8).stdout, b"beforeno room\r\n")
        o = self.outcome("no memory, the text on the screen", 8)
        self.assertEqual(o.screen.text(23).rstrip(), "ABno room")
        self.assertEqual(o.screen.cursor, (24, 0))
        self.assertEqual(self.outcome("no memory, no text set", 8).stdout, b"before")

    def test_colour_screen(self):
        o = self.outcome("colour")
        self.assertEqual(o.screen.cells, expected_drawing(o.screen, 0x1E))
        self.assertEqual(o.screen.cursor, (24, 7))
        self.assertEqual(o.stdout, b"")

    def test_monochrome_screen(self):
        o = self.outcome("monochrome")
        self.assertEqual(o.screen.mode, 7)
        self.assertEqual(o.screen.cells, expected_drawing(o.screen, 0x07))
        self.assertEqual(o.screen.cursor, (24, 7))

    def test_blink_off(self):
        o = self.outcome("blink off")
        self.assertEqual(o.screen.cell(0, 0), (ord("A"), 0x9E))
        self.assertEqual(o.screen.cell(0, 1), (ord("B"), 0x1E))

    def test_standard_output(self):
        o = self.outcome("standard output redirected")
        self.assertEqual(o.stdout, b"one twothreeterminal 0\r\nwidth 80\r\n")

    def test_standard_output_on_the_screen(self):
        # Standard output reaches the screen through DOS, the screen's text
        # through the video memory: a holding console keeps their order and
        # folds neither into the other.
        o = self.outcome("standard output on the screen")
        self.assertEqual(o.screen.text(2).rstrip(), "terminal ?")

    def test_full_row(self):
        # The row's last column holds the line break back, as a terminal
        # does: the line end after a full row moves one row, not two, and a
        # text after it starts the next row.
        for name, last in (("a full row, then a line end", "X"), ("a full row, then more text", "Y")):
            with self.subTest(name):
                o = self.outcome(name)
                self.assertEqual(o.screen.text(23), FULL_ROW)
                self.assertEqual(o.screen.text(24).rstrip(), last)
                self.assertEqual(o.screen.cursor, (24, 1))

    def test_graphics_screen(self):
        # A column move keeps the graphics mode; the first text switches to
        # the 80-column colour text mode and is drawn there.
        o = self.outcome("a graphics screen")
        self.assertEqual(o.stdout, b"mode 19\r\nmode 3\r\n")
        self.assertEqual((o.screen.mode, o.screen.columns), (3, 80))
        self.assertEqual(o.screen.cell(0, 0)[0], ord("A"))

    def test_clock_and_break(self):
        o = self.outcome("clock and break")
        self.assertEqual(o.stdout, b"clock OK\r\nbreak 1 0\r\n")


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
