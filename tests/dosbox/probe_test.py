#!/usr/bin/env python3
"""The DOS run-time and the DOSBox runner, shown with PROBE.EXE: one DOSBox
session runs the colour cases, another the monochrome ones; each case is
checked for its exit status and kind of end, its standard output, its
screen and cursor, and its files afterwards. The expected values come from
DOS's documented behaviour and from Python's own arithmetic, never from a
run of the DOS build.

Usage: probe_test.py BUILD_DIR (the DOS build, with PROBE.EXE, CASERUN.EXE
and SCREEN.EXE)."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_run import MONOCHROME_MACHINE, Case, Screen, run_cases  # noqa: E402

BUILD = None
PROBE = "PROBE.EXE"
UNTOUCHED = {"in.bmp": bytes(range(256)) * 4, "old.txt": b"old\r\n"}

U64 = 1 << 64


def unsigned(v):
    return v % U64


def signed(v):
    v %= U64
    return v - U64 if v >= 1 << 63 else v


def c_division(a, b):
    """C's signed division: the quotient truncated toward zero."""
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0):
        q = -q
    return signed(q), signed(a - q * b)


# Operands that take each way through the helpers: a divisor below 2^32
# with a high word below and above it, a divisor of 2^32 and more (the
# shift-and-subtract way), a dividend below the divisor, the extremes.
DIVISIONS = [
    (100, 7), (-100, 7), (100, -7), (-100, -7),
    (0xFFFFFFFFFFFFFFFF, 3), (0x123456789ABCDEF0, 0x10),
    (0xFFFFFFFF00000000, 0xFFFFFFFF), (0x0000000500000007, 0x00000006),
    (0xFFFFFFFFFFFFFFFF, 0x100000000), (0x8000000000000000, 0x80000001),
    (0x7FFFFFFFFFFFFFFF, 0x7FFFFFFFFFFFFFFE), (12345, 0x123456789),
    (-0x7FFFFFFFFFFFFFFF, 0x100000001), (0xDEADBEEFCAFEBABE, 0xFFFFFFFFFFFFFFFF),
    (1 << 62, (1 << 32) + 1), (-(1 << 63), 1),
]


def division_line(a, b):
    ua, ub = unsigned(a), unsigned(b)
    q, r = c_division(signed(a), signed(b))
    return "divide %d %d signed %d %d\r\n" % (ua // ub, ua % ub, q, r)


def division_words(pairs):
    return " ".join("d:%d:%d" % (signed(a), signed(b)) for a, b in pairs)


def blank_screen(attribute):
    return [[(0x20, attribute)] * 80 for _ in range(25)]


class ProbeInDosBox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.cases = {}
        names = []

        def add(name, case):
            names.append(name)
            cls.cases[name] = case

        add("status, output and a file",
            Case(PROBE, "p:hello~DOS w:OUT.TXT:some~bytes x:42", files=UNTOUCHED))
        add("file calls and their DOS errors",
            Case(PROBE, "o:in.bmp z:in.bmp o:nope.txt o:\\nodir\\x.txt e:nope.txt r:nope.txt:x.txt "
                        "r:in.bmp:old.txt r:old.txt:new.txt e:new.txt", files=UNTOUCHED))
        add("attributes, truename and version", Case(PROBE, "w:new.txt:x a:new.txt t:in.bmp v", files=UNTOUCHED))
        add("a name DOS cannot take", Case(PROBE, "o:" + "x" * 120, files={}))
        add("the tail reaches the program byte for byte",
            Case(PROBE, b' q  50% "a b" >x |y  ', files={}))
        add("the heap gives aligned blocks and merges them back", Case(PROBE, "h:40 h:1"))
        add("the memory functions", Case(PROBE, "m"))
        add("DOS's memory blocks", Case(PROBE, "M"))
        add("the critical-error handler fails the call and keeps the error", Case(PROBE, "i:0 i:2 i:12"))
        # Three programs in turn: the vector before, while caught, and after.
        add("Ctrl-Break vector before", Case(PROBE, "V:1B V:23"))
        add("Ctrl-Break caught", Case(PROBE, "g V:1B"))
        add("Ctrl-Break vector after", Case(PROBE, "V:1B V:23"))
        chunks = [DIVISIONS[i:i + 3] for i in range(0, len(DIVISIONS), 3)]
        for i, chunk in enumerate(chunks):
            add("64-bit division %d" % i, Case(PROBE, division_words(chunk)))
        add("the screen at a coloured cursor on the last row",
            Case(PROBE, "s:4F:AB n:4F s:2A:CD c:10:5 s:70:X", screen=Screen(0x1E, 24, 0)))
        add("a line past the last column wraps and scrolls",
            Case(PROBE, "s:1F:" + "W" * 79 + "YZ", screen=Screen(0x07, 24, 0)))
        add("standard output not captured reaches the screen",
            Case(PROBE, "p:on~screen", stdout=False, screen=Screen(0x1E, 3, 0)))
        add("an end that is not normal is told apart", Case(PROBE, "p:resident k"))
        add("a program that cannot be run", Case("C:\\BIN\\NONE.EXE", "", files={}))
        add("monochrome mode 7",
            Case(PROBE, "s:70:MONO n:07 s:0F:bright", screen=Screen(0x07, 24, 0), machine=MONOCHROME_MACHINE))
        add("monochrome output not captured",
            Case(PROBE, "p:text x:1", stdout=False, screen=Screen(0x07, 0, 0), machine=MONOCHROME_MACHINE))
        cls.names = names
        cls.timings = []
        outcomes = run_cases(BUILD, [cls.cases[n] for n in names], timings=cls.timings)
        cls.outcomes = dict(zip(names, outcomes))
        cls.chunks = chunks
        for machine, count, seconds in cls.timings:
            print("DOSBox session (%s): %d cases in %.2f s" % (machine, count, seconds), file=sys.stderr)

    def session_index(self, name):
        """The case's place in its session (its folder is C:\\C000n, n one more)."""
        machine = self.cases[name].machine
        return [n for n in self.names if self.cases[n].machine == machine].index(name)

    def outcome(self, name, status=0):
        o = self.outcomes[name]
        self.assertTrue(o.ran, "%s: %s" % (name, o.note))
        self.assertTrue(o.ended_normally, "%s ended with kind %s" % (name, o.kind))
        self.assertEqual(o.status, status, name)
        return o

    def test_status_output_and_files(self):
        o = self.outcome("status, output and a file", 42)
        self.assertEqual(o.stdout, b"hello DOS\r\nwrite 0\r\n")
        self.assertEqual(o.files, dict(UNTOUCHED, **{"out.txt": b"some bytes"}))

    def test_file_calls(self):
        o = self.outcome("file calls and their DOS errors")
        self.assertEqual(o.stdout.decode("ascii").split("\r\n"), [
            "open 0", "size 0 1024",
            "open 2",            # a missing file
            "open 3",            # a missing folder on the way
            "delete 2", "rename 2",
            "rename 5",          # onto a name that exists: never replaced
            "rename 0", "delete 0",
            ""])
        self.assertEqual(o.files, {"in.bmp": UNTOUCHED["in.bmp"]})

    def test_attributes_truename_version(self):
        name = "attributes, truename and version"
        o = self.outcome(name)
        folder = "C%04d" % (self.session_index(name) + 1)
        self.assertEqual(o.stdout.decode("ascii").split("\r\n"), [
            "write 0",
            "attributes 0 32",   # a file made by DOS: the archive bit
            "truename 0 C:\\%s\\IN.BMP" % folder,
            "version 5.00",      # what DOSBox reports
            ""])

    def test_unusable_name(self):
        o = self.outcome("a name DOS cannot take")
        self.assertEqual(o.stdout, b"open 3\r\n")

    def test_exact_tail(self):
        o = self.outcome("the tail reaches the program byte for byte")
        self.assertEqual(o.stdout, b'[ q  50% "a b" >x |y  ]\r\n')

    def test_heap(self):
        o = self.outcome("the heap gives aligned blocks and merges them back")
        self.assertEqual(o.stdout, b"heap OK\r\nheap OK\r\n")

    def test_memory_functions(self):
        self.assertEqual(self.outcome("the memory functions").stdout, b"memory OK\r\n")

    def test_dos_memory(self):
        o = self.outcome("DOS's memory blocks")
        words = o.stdout.decode("ascii").split()
        self.assertEqual(words[0:2], ["dos-memory", "8"])  # 1 MiB: not enough memory
        # What DOSBox's 640 KiB leave beside CASERUN and PROBE, which shrank
        # their blocks to what they use.
        self.assertGreater(int(words[2]) * 16, 400 * 1024)
        self.assertLess(int(words[2]) * 16, 640 * 1024)
        self.assertEqual(words[3:], ["take", "0", "shrink", "0", "free", "0"])

    def test_critical_error_handler(self):
        o = self.outcome("the critical-error handler fails the call and keeps the error")
        self.assertEqual(o.stdout, b"critical 0 answer 3\r\ncritical 2 answer 3\r\ncritical 12 answer 3\r\n")

    def test_break_caught_and_vectors_restored(self):
        before = self.outcome("Ctrl-Break vector before").stdout.decode("ascii").split("\r\n")
        caught = self.outcome("Ctrl-Break caught").stdout.decode("ascii").split("\r\n")
        after = self.outcome("Ctrl-Break vector after").stdout.decode("ascii").split("\r\n")
        self.assertEqual(caught[0], "break 1 1 0")
        self.assertNotEqual(caught[1], before[0])  # the program's own handler
        self.assertEqual(after, before)

    def test_divisions(self):
        for i, chunk in enumerate(self.chunks):
            o = self.outcome("64-bit division %d" % i)
            self.assertEqual(o.stdout.decode("ascii"), "".join(division_line(a, b) for a, b in chunk),
                             "operands %s" % chunk)

    def test_screen_with_scroll(self):
        o = self.outcome("the screen at a coloured cursor on the last row")
        expected = blank_screen(0x1E)
        # AB on the last row, then a new line scrolls: AB moves up a row and
        # the new last row is blank in 4F; CD there; X at row 10, column 5.
        expected[23][0:2] = [(ord("A"), 0x4F), (ord("B"), 0x4F)]
        expected[24] = [(ord("C"), 0x2A), (ord("D"), 0x2A)] + [(0x20, 0x4F)] * 78
        expected[10][5] = (ord("X"), 0x70)
        self.assertEqual((o.screen.mode, o.screen.columns, o.screen.rows), (3, 80, 25))
        self.assertEqual(o.screen.cells, [c for row in expected for c in row])
        self.assertEqual(o.screen.cursor, (10, 6))
        self.assertEqual(o.stdout, b"")

    def test_wrap_at_the_last_column(self):
        o = self.outcome("a line past the last column wraps and scrolls")
        self.assertEqual(o.screen.text(23), "W" * 79 + "Y")
        self.assertEqual(o.screen.text(24), "Z" + " " * 79)
        self.assertEqual(o.screen.attributes(24), [0x1F] * 80)
        self.assertEqual(o.screen.cursor, (24, 1))

    def test_uncaptured_output_on_screen(self):
        o = self.outcome("standard output not captured reaches the screen")
        self.assertIsNone(o.stdout)
        self.assertEqual(o.screen.text(3), "on screen" + " " * 71)
        self.assertEqual(o.screen.cursor, (4, 0))

    def test_not_normal_end(self):
        o = self.outcomes["an end that is not normal is told apart"]
        self.assertTrue(o.ran)
        self.assertEqual(o.kind, 3)
        self.assertFalse(o.ended_normally)
        self.assertEqual(o.stdout, b"resident\r\n")

    def test_program_that_cannot_run(self):
        o = self.outcomes["a program that cannot be run"]
        self.assertFalse(o.ran)
        self.assertEqual(o.not_run_error, 2)  # DOS: file not found

    def test_monochrome(self):
        o = self.outcome("monochrome mode 7")
        self.assertEqual((o.screen.mode, o.screen.columns, o.screen.rows), (7, 80, 25))
        self.assertEqual(o.screen.text(23), "MONO" + " " * 76)
        self.assertEqual(o.screen.attributes(23)[:5], [0x70] * 4 + [0x07])
        self.assertEqual(o.screen.text(24), "bright" + " " * 74)
        self.assertEqual(o.screen.attributes(24)[:7], [0x0F] * 6 + [0x07])
        self.assertEqual(o.screen.cursor, (24, 6))

    def test_monochrome_output(self):
        o = self.outcome("monochrome output not captured", 1)
        self.assertEqual(o.screen.text(0), "text" + " " * 76)
        self.assertEqual(o.screen.cursor, (1, 0))


class SessionBound(unittest.TestCase):
    """A program that never ends ends its session at the bound; the cases
    before it keep their outcomes, it and those after it say they were lost."""

    def test_hanging_program(self):
        with tempfile.TemporaryDirectory() as work:
            hang = os.path.join(work, "HANG.COM")
            with open(hang, "wb") as f:
                f.write(b"\xeb\xfe")  # a jump to itself
            outcomes = run_cases(BUILD, [Case(PROBE, "p:before"), Case(hang), Case(PROBE, "p:after")], timeout=8)
        self.assertTrue(outcomes[0].ended_normally)
        self.assertEqual(outcomes[0].stdout, b"before\r\n")
        for o in outcomes[1:]:
            self.assertFalse(o.ran)
            self.assertIn("passed its 8 s", o.note)


class RunnerCommandLine(unittest.TestCase):
    """The runner as a command, as a test in C++ uses it: cases as JSON,
    each with a folder it set up; outcomes as plain files."""

    def test_folder_and_raw_outcomes(self):
        with tempfile.TemporaryDirectory() as work:
            folder = os.path.join(work, "case")
            os.makedirs(folder)
            with open(os.path.join(folder, "in.txt"), "wb") as f:
                f.write(b"in")
            cases = os.path.join(work, "cases.json")
            with open(cases, "w") as f:
                json.dump([{"program": PROBE, "tail": "p:out w:made.txt:new e:in.txt x:7", "folder": folder,
                            "screen": {"attribute": 0x1E, "row": 24, "column": 3}}], f)
            raw = os.path.join(work, "raw")
            subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                         "dosbox_run.py"),
                            BUILD, cases, os.path.join(work, "outcomes.json"), "--raw", raw], check=True)
            self.assertEqual(sorted(os.listdir(folder)), ["made.txt"])
            with open(os.path.join(folder, "made.txt"), "rb") as f:
                self.assertEqual(f.read(), b"new")
            with open(os.path.join(raw, "1.end")) as f:
                self.assertEqual(f.read(), "ended 7 0\n")
            with open(os.path.join(raw, "1.out"), "rb") as f:
                self.assertEqual(f.read(), b"out\r\nwrite 0\r\ndelete 0\r\n")
            with open(os.path.join(raw, "1.screen"), "rb") as f:
                head, _, cells = f.read().partition(b"\r\n")
            self.assertEqual(head, b"mode 3 columns 80 rows 25 cursor 24 3")
            self.assertEqual(cells, b"\x20\x1e" * 2000)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
