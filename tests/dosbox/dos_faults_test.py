#!/usr/bin/env python3
"""The editions' failures that only DOS can give, in DOSBox. CASERUN's hook
(break_key.S) makes them: a device error raised through the program's own
INT 24h handler at a chosen file call (DOSBox has no write-protected or absent
disk), DOS's "access denied" (5) at the target's create (DOSBox ignores the
read-only attribute), and another DOS version at INT 21h 30h. The full
disk is a real one: a small FAT floppy image (mkfs.fat, mcopy) with 8 KiB
free, mounted as A: for the target. Less memory and fewer handles are real
too: CASERUN holds all of the free memory but a chosen amount while the
edition runs (LEAVE), or opens NUL until DOS refuses and frees a chosen
number of handles, the rest inherited by the edition (HANDLES; DOSBox reads
no FILES=).

The expected reports are those of the Linux build's fault tests for the same
step (tests/edition_b/faults_test.cpp, tests/edition_c/injected_faults_test.cpp
and tests/edition_a/faults_test.cpp, where the seam's write-protected, not
ready and general failure are DOS's device errors 0, 2 and 12), on a disk
that sets no space aside, as DOS's does; the codes are those of each
edition's failure table, written here once. Every device error meets the
write of one step; the write-protected disk, the drive not ready and the
general failure also meet each other kind of file call the editions make
(the source's open, a read, the target's create, the clearing of the temp
name, the renames).

Usage: dos_faults_test.py BUILD_DIR (the DOS build)."""

import os
import shutil
import struct
import subprocess
import tempfile
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_run import Case, Screen, run_cases  # noqa: E402

BUILD = None

CREATE, OPEN, READ, WRITE, DELETE, ATTRIBUTES, RENAME = 0x3C, 0x3D, 0x3F, 0x40, 0x41, 0x43, 0x56
# DOS's device errors, as the INT 24h handler gets them in DI: 0
# write-protected, 1 unknown unit, 2 not ready, 3 unknown command, 4 data
# (CRC) error, 5 bad request length, 6 seek error, 7 unknown medium, 8
# sector not found, 9 printer out of paper, 10 write fault, 11 read fault,
# 12 general failure.
WRITE_PROTECT, NOT_READY, GENERAL_FAILURE = 0, 2, 12
DEVICE_ERRORS = range(13)


def bmp(width, height):
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 1078 + width * height, 0, 0, 1078, 40,
                         width, height, 1, 8, 0, width * height, 0, 0, 256, 256)
    return header + bytes(1024) + bytes((x ^ y) & 0xFF for y in range(height) for x in range(width))


SOURCE = bmp(16, 4)
HALVED = 1078 + 8 * 2
TAIL = "/1 in.bmp out.bmp"

# Each edition's answer to each device error: B's report code (150 plus the
# device error), C's error number (its table of device failures), A's 255.
# The DOS host tells all thirteen apart (the handler keeps DI, and the call
# fails with 19 plus it); C's table itself gives one number to several of
# them (57 to an unknown unit and a general failure, 51 to an unknown command
# and a bad request length, 72 to the six faults of the medium), so its
# report cannot say which of those a run met. A printer out of paper meets
# no disk file, but the table names it and the host passes it on.
B_CODES = {device: 150 + device for device in DEVICE_ERRORS}
C_ERRORS = dict(zip(DEVICE_ERRORS, (70, 57, 71, 51, 72, 51, 72, 72, 72, 27, 72, 72, 57)))

# The other file calls of a run that a device can fail: each edition's
# steps, by the INT 21h function and the number of its call in a run of TAIL
# (counted from 1, as the hook counts them; before some of them come calls
# by which the DOS host looks at a name, and the step's own call is the one
# whose failure the step reports), with what the Linux tests of the same
# step leave: every file but the source by its length (the source is always
# there, unchanged), and the report. The DOS host's looks at a name are
# calls of the step too, which a device can fail as well: the open for
# reading that tells a device from a file, before a step writes the name;
# the attributes by which a create tells a folder, and a rename a name that
# is taken.
DATA_ERROR = b"\r\n Data error in source file\r\n"
# B: (function, k, the report's place, the text on the screen's first row,
# the files). The report follows the progress text, which a failure before
# the rows leaves empty.
B_STEPS = {
    "clearing: create": (CREATE, 1, "0044", "", {}),
    "clearing: delete": (DELETE, 1, "0089", "", {"out.tmp": 1079}),
    "source open": (OPEN, 11, "00C6", "", {}),
    "row read": (READ, 2, "039A", "", {"out.bmp": 1079}),
    "target create": (CREATE, 2, "0233", "", {}),
    "the look at the target before its create": (OPEN, 12, "0233", "", {}),
    "the target create's look for a folder": (ATTRIBUTES, 14, "0233", "", {}),
    "rename to the temp name": (RENAME, 1, "07A2", "100%", {"out.bmp": HALVED}),
    "the rename's look at the temp name": (ATTRIBUTES, 28, "07A2", "100%", {"out.bmp": HALVED}),
    "final rename": (RENAME, 2, "0801", "100%", {"out.tmp": HALVED}),
}
# C: (function, k, the report's place, the files). C empties the target
# before the pass and clears the temp name after it.
C_STEPS = {
    "emptying the target": (CREATE, 1, 200, {}),
    "source open": (OPEN, 9, 300, {"out.bmp": 0}),
    "header read": (READ, 1, 320, {"out.bmp": 0}),
    "target create": (CREATE, 2, 480, {"out.bmp": 0}),
    "the look at the target before its create": (OPEN, 10, 480, {"out.bmp": 0}),
    "the target create's look for a folder": (ATTRIBUTES, 11, 480, {"out.bmp": 0}),
    "clearing: create": (CREATE, 3, 230, {"out.bmp": HALVED}),
    "clearing: delete": (DELETE, 1, 260, {"out.bmp": HALVED, "out.tmp": 3}),
    "rename to the temp name": (RENAME, 1, 270, {"out.bmp": HALVED}),
    "the rename's look at the temp name": (ATTRIBUTES, 20, 270, {"out.bmp": HALVED}),
    "final rename": (RENAME, 2, 290, {"out.tmp": HALVED}),
}
# A: (function, k, status, standard output (None: a clean run's), the
# files). A's clearing is unchecked: its first is undone by its second; a
# temp file that the second leaves stops both renames.
A_STEPS = {
    "clearing: create": (CREATE, 1, 0, None, {"out.bmp": HALVED}),
    "source open": (OPEN, 11, 0, DATA_ERROR, {}),
    "header read": (READ, 1, 255, DATA_ERROR, {}),
    "target create": (CREATE, 2, 255, None, {}),
    "the look at the target before its create": (OPEN, 12, 255, None, {}),
    "the target create's look for a folder": (ATTRIBUTES, 14, 255, None, {}),
    "clearing after the pass: delete": (DELETE, 2, 255, None, {"out.bmp": HALVED, "out.tmp": 0}),
    "rename to the temp name": (RENAME, 1, 255, None, {"out.bmp": HALVED}),
    "the rename's look at the temp name": (ATTRIBUTES, 23, 255, None, {"out.bmp": HALVED}),
    "final rename": (RENAME, 2, 255, None, {"out.tmp": HALVED}),
}
STEPS = {"A": A_STEPS, "B": B_STEPS, "C": C_STEPS}
STEP_DEVICE_ERRORS = (WRITE_PROTECT, NOT_READY, GENERAL_FAILURE)

# A file open that DOS refuses with "too many open files" (4): B's report
# code 4 ("no file handle is free"), C's error 67; A ends with 255, its
# texts those of a clean run.
B_NO_HANDLE, C_NO_HANDLE = 4, 67

# What edition C takes beyond its program's block: the string space's
# arena (64 KiB) and its place table, which it allocates at start-up.
C_OWN_MEMORY = 65536 + 10096


def program_block(edition):
    """The bytes of the block DOS must give the edition's image: its PSP,
    its load image and the minimum beyond it that the EXE header asks."""
    with open(os.path.join(BUILD, "HALDUP-%s.EXE" % edition), "rb") as f:
        _, last, pages, _, header, minimum = struct.unpack("<2s5H", f.read(12))
    load = pages * 512 - (512 - last if last else 0) - header * 16
    return 256 + load + minimum * 16


def memory_need(edition):
    return program_block(edition) + (C_OWN_MEMORY if edition == "C" else 0)


# A doubling of a 64 x 64 source: 1078 + 128 * 128 bytes, twice what the
# floppy has left.
BIG = bmp(64, 64)
FREE = 8192
FLOPPY_BYTES = 362496  # what a new 360 KiB floppy has free


def floppy(free):
    """A 360 KiB FAT floppy image with `free` bytes left (a file FILL takes
    the rest)."""
    with tempfile.TemporaryDirectory(prefix="floppy-") as folder:
        image, fill = os.path.join(folder, "a.img"), os.path.join(folder, "fill")
        subprocess.run(["mkfs.fat", "-C", image, "360"], check=True, stdout=subprocess.DEVNULL)
        with open(fill, "wb") as f:
            f.write(bytes(FLOPPY_BYTES - free))
        subprocess.run(["mcopy", "-i", image, fill, "::FILL"], check=True)
        with open(image, "rb") as f:
            return f.read()


def case(edition, **hook):
    return Case("HALDUP-%s.EXE" % edition, TAIL, files={"in.bmp": SOURCE}, screen=Screen(0x07, 0, 0), **hook)


class FaultsInDosBox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        plan = []
        for edition in "ABC":
            plan.append(((edition, "clean"), case(edition)))
            for device in DEVICE_ERRORS:
                # B's and C's first write, A's second: where the Linux
                # tests fail the write of the same step.
                at = 2 if edition == "A" else 1
                plan.append(((edition, "device", device), case(edition, device_error=(WRITE, at, device))))
            for step, (function, at, *_) in STEPS[edition].items():
                for device in STEP_DEVICE_ERRORS:
                    plan.append(((edition, step, device), case(edition, device_error=(function, at, device))))
            # The target's create: A and B clear the temp name by their
            # first, C empties the target by its first.
            at = 1 if edition == "C" else 2
            plan.append(((edition, "read-only target"), case(edition, fail=(CREATE, at, 5))))
        plan.append((("C", "DOS 1"), Case("HALDUP-C.EXE", TAIL, files={"in.bmp": SOURCE},
                                          screen=Screen(0x07, 5, 3), dos_version=(1, 0))))
        # Memory: the whole KiB just below each edition's need, and 1 KiB
        # above it rounded up (room for the edition's copy of the
        # environment and DOS's block headers).
        for edition in "ABC":
            need = memory_need(edition)
            plan.append(((edition, "memory below"), case(edition, leave_kib=(need - 1) // 1024)))
            plan.append(((edition, "memory above"), case(edition, leave_kib=(need + 1023) // 1024 + 1)))
            # One handle free: the source's open takes it; two: both files.
            for free in (1, 2):
                plan.append(((edition, "handles", free), case(edition, free_handles=free)))
        for version in ((2, 0), (2, 11), (3, 30)):
            plan.append((("C", "DOS", version), case("C", dos_version=version)))
        cls.have_mtools = all(shutil.which(t) for t in ("mkfs.fat", "mcopy"))
        if cls.have_mtools:
            image = floppy(FREE)
            for edition in "ABC":
                plan.append(((edition, "full disk"), Case("HALDUP-%s.EXE" % edition, "*1 in.bmp A:\\out.bmp",
                                                          files={"in.bmp": BIG}, drive_a=image)))
        outcomes = run_cases(BUILD, [c for _, c in plan])
        cls.o = {key: o for (key, _), o in zip(plan, outcomes)}

    def outcome(self, *key):
        o = self.o[key]
        self.assertTrue(o.ended_normally, o.note or "ended by kind %s" % o.kind)
        return o

    def c_report(self, o):
        """Edition C's last shown row (its failure report)."""
        rows = [o.screen.text(r).rstrip() for r in range(o.screen.rows)]
        return [r for r in rows if r][-1]

    def test_b_device_errors_at_the_clearing_write(self):
        for device in DEVICE_ERRORS:
            with self.subTest(device=device):
                o = self.outcome("B", "device", device)
                self.assertEqual(o.stdout, b"Runtime error %03d at 0000:0061.\r\n" % B_CODES[device])
                self.assertEqual(o.status, B_CODES[device])
                self.assertEqual(o.files, {"in.bmp": SOURCE, "out.tmp": b""})

    def test_c_device_errors_at_the_header_write(self):
        for device in DEVICE_ERRORS:
            with self.subTest(device=device):
                o = self.outcome("C", "device", device)
                self.assertEqual(self.c_report(o), "Error %d  at pgm-ctr: 510" % C_ERRORS[device])
                self.assertEqual(o.status, 0)
                self.assertEqual(o.files, {"in.bmp": SOURCE, "out.bmp": b""})

    def test_a_device_errors_at_the_target_write(self):
        clean = self.outcome("A", "clean")
        self.assertEqual(clean.status, 0)
        for device in DEVICE_ERRORS:
            with self.subTest(device=device):
                o = self.outcome("A", "device", device)
                self.assertEqual(o.status, 255)
                self.assertEqual(o.stdout, clean.stdout)  # the same texts, no word of the failure
                self.assertEqual(o.files["in.bmp"], SOURCE)
                self.assertEqual(o.files["out.bmp"], b"")

    def left(self, o):
        """The files a run left beside its unchanged source, by length."""
        self.assertEqual(o.files.get("in.bmp"), SOURCE)
        return {name: len(data) for name, data in o.files.items() if name != "in.bmp"}

    def test_b_device_errors_at_each_file_call(self):
        for step, (_, _, place, shown, files) in B_STEPS.items():
            for device in STEP_DEVICE_ERRORS:
                with self.subTest(step=step, device=device):
                    o = self.outcome("B", step, device)
                    report = b"Runtime error %03d at 0000:%s.\r\n" % (B_CODES[device], place.encode())
                    self.assertEqual(o.stdout, report)
                    self.assertEqual(o.status, B_CODES[device])
                    self.assertEqual(o.screen.text(0).rstrip(), shown)
                    self.assertEqual(self.left(o), files)

    def test_c_device_errors_at_each_file_call(self):
        for step, (_, _, place, files) in C_STEPS.items():
            for device in STEP_DEVICE_ERRORS:
                with self.subTest(step=step, device=device):
                    o = self.outcome("C", step, device)
                    self.assertEqual(self.c_report(o), "Error %d  at pgm-ctr: %d" % (C_ERRORS[device], place))
                    self.assertEqual(o.status, 0)
                    self.assertEqual(self.left(o), files)

    def test_a_device_errors_at_each_file_call(self):
        clean = self.outcome("A", "clean").stdout
        for step, (_, _, status, stdout, files) in A_STEPS.items():
            for device in STEP_DEVICE_ERRORS:
                with self.subTest(step=step, device=device):
                    o = self.outcome("A", step, device)
                    self.assertEqual(o.status, status)
                    self.assertEqual(o.stdout, clean if stdout is None else stdout)
                    self.assertEqual(self.left(o), files)

    def test_read_only_target(self):
        b = self.outcome("B", "read-only target")
        self.assertEqual(b.stdout, b"Runtime error 005 at 0000:0233.\r\n")
        self.assertEqual(b.status, 5)
        self.assertEqual(b.files, {"in.bmp": SOURCE})
        c = self.outcome("C", "read-only target")
        self.assertEqual(self.c_report(c), "Error 75  at pgm-ctr: 200")
        self.assertEqual(c.status, 0)
        self.assertEqual(c.files, {"in.bmp": SOURCE})
        a = self.outcome("A", "read-only target")
        self.assertEqual(a.status, 255)
        self.assertEqual(a.stdout, self.outcome("A", "clean").stdout)
        self.assertEqual(a.files, {"in.bmp": SOURCE})

    def test_c_refuses_dos_1(self):
        o = self.outcome("C", "DOS 1")
        self.assertEqual(o.status, 0)
        text = "Requires DOS #2.XX/3.XX"
        # At the cursor, no line break before or after it.
        self.assertEqual(o.screen.text(5).rstrip(), "   " + text)
        self.assertEqual(o.screen.cursor, (5, 3 + len(text)))
        self.assertEqual(o.files, {"in.bmp": SOURCE})

    def test_less_memory(self):
        # C shows its refusal at the cursor and touches no file. A and B
        # keep every buffer in their own block, which the EXE header asks of
        # DOS whole: below it DOS refuses the EXEC ("not enough memory"), so
        # their own refusal is never reached this way.
        for edition in "ABC":
            with self.subTest(edition=edition):
                below = self.o[(edition, "memory below")]
                if edition == "C":
                    self.assertTrue(below.ended_normally, below.note)
                    self.assertEqual(below.status, 0)
                    text = "Program too big to fit in memory"
                    self.assertEqual(below.screen.text(0).rstrip(), text)
                    self.assertEqual(below.screen.cursor, (0, len(text)))
                else:
                    self.assertFalse(below.ran)
                    self.assertEqual(below.not_run_error, 8)
                self.assertEqual(below.files, {"in.bmp": SOURCE})
                above = self.outcome(edition, "memory above")
                self.assertEqual(above.status, 0)
                self.assertEqual(above.stdout, self.outcome(edition, "clean").stdout)
                self.assertEqual(len(above.files["out.bmp"]), HALVED)

    def test_too_many_open_files(self):
        # With one handle free the first file's open takes it and the
        # second's is refused: A's and B's target (after the source), C's
        # source (after it has emptied the target); with two the run is
        # clean.
        b = self.outcome("B", "handles", 1)
        self.assertEqual(b.stdout, b"Runtime error %03d at 0000:0233.\r\n" % B_NO_HANDLE)
        self.assertEqual(b.status, B_NO_HANDLE)
        self.assertEqual(b.files, {"in.bmp": SOURCE})
        c = self.outcome("C", "handles", 1)
        self.assertEqual(self.c_report(c), "Error %d  at pgm-ctr: 480" % C_NO_HANDLE)
        self.assertEqual(c.status, 0)
        self.assertEqual(c.files, {"in.bmp": SOURCE, "out.bmp": b""})
        a = self.outcome("A", "handles", 1)
        self.assertEqual(a.status, 255)
        self.assertEqual(a.stdout, self.outcome("A", "clean").stdout)
        self.assertEqual(a.files, {"in.bmp": SOURCE})
        for edition in "ABC":
            with self.subTest(edition=edition):
                o = self.outcome(edition, "handles", 2)
                self.assertEqual(o.status, 0)
                self.assertEqual(len(o.files["out.bmp"]), HALVED)

    def test_c_runs_on_dos_2_and_3(self):
        for version in ((2, 0), (2, 11), (3, 30)):
            with self.subTest(version=version):
                o = self.outcome("C", "DOS", version)
                self.assertEqual(o.status, 0)
                self.assertEqual(o.files, self.outcome("C", "clean").files)

    def test_full_disk(self):
        if not self.have_mtools:
            self.skipTest("mkfs.fat or mcopy is not installed (tools/install-test-deps.sh)")
        # 27 source rows (two target rows of 128 each) fill the disk: the
        # 28th's write stores what fits, 27 of 64 rows shown done.
        for edition in "ABC":
            with self.subTest(edition=edition):
                o = self.outcome(edition, "full disk")
                self.assertEqual(o.files, {"in.bmp": BIG})
                self.assertEqual(sorted(o.drive_a), ["fill", "out.bmp"])
                self.assertEqual(len(o.drive_a["out.bmp"]), FREE)  # what the disk took
                if edition == "A":
                    # Silent about it: every percentage, then 255.
                    self.assertEqual(o.status, 255)
                    self.assertTrue(o.stdout.endswith(b" 98% 100% \r\n"), o.stdout)
                elif edition == "B":
                    self.assertEqual(o.stdout, b"Runtime error 101 at 0000:0669.\r\n")
                    self.assertEqual(o.status, 101)
                    self.assertEqual(o.screen.text(0).rstrip(), "42%")
                else:
                    self.assertEqual(self.c_report(o), "Error 61  at pgm-ctr: 750")
                    self.assertEqual(o.status, 0)
                    self.assertEqual(o.screen.text(1).rstrip(), " 42 %")

    def test_the_clean_runs(self):
        for edition in "ABC":
            with self.subTest(edition=edition):
                o = self.outcome(edition, "clean")
                self.assertEqual(o.status, 0)
                self.assertEqual(len(o.files["out.bmp"]), HALVED)


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
