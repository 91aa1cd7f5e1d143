#!/usr/bin/env python3
"""Edition C's arithmetic on DOS in DOSBox, through X87.EXE (its run-time's
numbers compiled as HALDUP-C.EXE's are, -ffloat-store): each case's value and
run-time error against what the x87 gives with a 64-bit significand and its
exceptions masked.

DOSBox's FPU is an emulation with the host's doubles: it keeps a 53-bit
significand, sets none of the status word's exception flags and compares a
NaN as a number. The cases that need those (marked below) cannot be shown in
DOSBox: for them the test takes DOSBox's answer as well, and says so.

Usage: x87_test.py BUILD_DIR (the DOS build)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_run import Case, run_cases  # noqa: E402

BUILD = None
# name: (value, error) on an x87
EXPECTED = {
    "store 16777217": (16777216, 0),
    "wide low bit": (1, 0),
    "store beyond single": (0, 6),
    "store nan": (1, 5),
    "divide by zero": (0, 11),
    "divide 0 by 0": (0, 11),
    "divide 7 by 2 rounds to int16": (4, 0),
    "round 2.5": (2, 0),
    "round 40000": (0, 6),
    "to int32 3e9": (0, 6),
    "to int32 -2147483648": (-2147483648, 0),
    "int quotient 7 by 0": (0, 11),
    "int quotient -32768 by -1": (0, 11),
    "int remainder -7 by 2": (-1, 0),
    "overflow": (1, 6),
    "x87 division by zero": (1, 11),
    "invalid": (0, 5),
    "status word after 1/0": (4, 0),
    "after": (3, 0),
}
# What DOSBox's emulated FPU gives instead, and why.
DOSBOX_FPU = {
    "wide low bit": ((0, 0), "a 53-bit significand"),
    "store nan": ((0, 0), "a NaN compared as a number"),
    "overflow": ((1, 0), "no exception flag in the status word"),
    "x87 division by zero": ((1, 0), "no exception flag in the status word"),
    "invalid": ((1, 0), "no exception flag in the status word, a NaN compared as a number"),
    "status word after 1/0": ((0, 0), "no exception flag in the status word"),
}


class X87InDosBox(unittest.TestCase):
    def test_cases(self):
        (o,) = run_cases(BUILD, [Case("X87.EXE")])
        self.assertTrue(o.ended_normally, o.note)
        self.assertEqual(o.status, 0)
        seen = {}
        for line in o.stdout.decode("ascii").splitlines():
            name, value, error = line.rsplit(" ", 2)
            seen[name] = (int(value), int(error))
        self.assertEqual(sorted(seen), sorted(EXPECTED))
        for name, want in EXPECTED.items():
            with self.subTest(case=name):
                got = seen[name]
                if name in DOSBOX_FPU and got == DOSBOX_FPU[name][0] and got != want:
                    print(f"not shown in DOSBox: {name}: {DOSBOX_FPU[name][1]}", file=sys.stderr)
                    continue
                self.assertEqual(got, want)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
