#!/usr/bin/env python3
"""The DOS host's command line in DOSBox, through HOSTARGS.EXE: the words
that the run-time's start-up splits out of the command tail at blanks
(space and tab, nothing quoted), as host::Arguments gives them to edition A,
and the tail itself, as host::CommandTail gives it to edition B.

Usage: host_command_line_test.py BUILD_DIR (the DOS build)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_run import Case, run_cases  # noqa: E402

BUILD = None
# tail, the words (a tab shown as \t)
CASES = [
    (b"/1 in.bmp out.bmp", ["/1", "in.bmp", "out.bmp"]),
    (b"  /1\t\tin.bmp   out.bmp \t", ["/1", "in.bmp", "out.bmp"]),
    (b'"my file.bmp" x', ['"my', 'file.bmp"', "x"]),
    (b"a\x01b,c;d=e", ["a\x01b,c;d=e"]),
    (b"", []),
    (b"w " * 63, ["w"] * 63),
    (b"x" * 126, ["x" * 126]),
]


def shown(text):
    return text.replace(b"\t", b"\\t")


class CommandLineInDosBox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.outcomes = run_cases(BUILD, [Case("HOSTARGS.EXE", tail) for tail, _ in CASES])

    def test_words_and_tail(self):
        for (tail, words), o in zip(CASES, self.outcomes):
            with self.subTest(tail=tail):
                self.assertTrue(o.ended_normally, o.note)
                lines = [b"argc %d" % (len(words) + 1)]
                lines += [b"[" + shown(w.encode("latin-1")) + b"]" for w in words]
                lines.append(b"tail [" + shown(tail) + b"]")
                self.assertEqual(o.stdout, b"".join(line + b"\r\n" for line in lines))


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
