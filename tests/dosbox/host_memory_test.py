#!/usr/bin/env python3
"""The DOS host's memory of a program's own and its machine checks in
DOSBox, through HOSTMEM.EXE: two 64 KiB segments had from DOS at once
(INT 21h 48h), each read, written, moved over itself both ways, filled,
compared and searched across its whole 64 KiB, the other left as it was, and
given back (49h) so that it is had again; then the DOS version (30h) and the
coprocessor (FNINIT, FNSTSW, FNSTCW) as the start-up of edition C reads
them. DOSBox reports DOS 5 and always has a coprocessor: the machine
without one cannot be shown here.

Usage: host_memory_test.py BUILD_DIR (the DOS build)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_run import Case, run_cases  # noqa: E402

BUILD = None


class HostMemoryInDosBox(unittest.TestCase):
    def test_segments_and_machine(self):
        (o,) = run_cases(BUILD, [Case("HOSTMEM.EXE")])
        self.assertTrue(o.ended_normally, o.note)
        self.assertEqual(o.stdout, b"arenas 2\r\ndos 5 coprocessor 1\r\n")
        self.assertEqual(o.status, 0)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
