#!/usr/bin/env python3
"""The linker script (dos_runtime/dos.ld) fails the link of a program whose
code segment, or whose data segment (data, zeroed data, heap and stack),
passes 64 KiB, and links one that fits.

Usage: segment_limits_test.py ASSEMBLER LINKER LINKER_SCRIPT"""

import os
import subprocess
import sys
import tempfile
import unittest

ASSEMBLER = LINKER = SCRIPT = None


def link(code_bytes, data_bytes, bss_bytes, **sizes):
    """Links a program of the given sizes, with the stack and heap sizes
    given as haldup_dos_program gives them (stack=, heap=); yields the
    linker's status and its messages."""
    layout = "".join(f"        .globl __{name}_size\n        .set __{name}_size, {value}\n"
                     for name, value in sizes.items())
    source = f"""
        .code16
{layout}
        .section .startup, "ax"
        .globl _start
_start: mov $blob_data, %ax
        mov $blob_bss, %ax
        .fill {code_bytes}, 1, 0x90
        .section .data.blob, "aw"
blob_data:
        .fill {data_bytes}, 1, 1
        .section .bss.blob, "aw", @nobits
blob_bss:
        .fill {bss_bytes}, 1, 0
        .section .note.GNU-stack, "", %progbits
"""
    with tempfile.TemporaryDirectory() as work:
        s = os.path.join(work, "blob.S")
        o = os.path.join(work, "blob.o")
        with open(s, "w") as f:
            f.write(source)
        subprocess.run([ASSEMBLER, "-m16", "-c", s, "-o", o], check=True)
        run = subprocess.run([LINKER, "-m", "elf_i386", "-T", SCRIPT, "--gc-sections", "--orphan-handling=error",
                              "--no-warn-rwx-segments", o, "-o", os.path.join(work, "blob.elf")],
                             capture_output=True, text=True)
        return run.returncode, run.stdout + run.stderr


class SegmentLimits(unittest.TestCase):
    def test_fits(self):
        status, messages = link(0x10000 - 32, 0x8000, 0x6000 - 16)
        self.assertEqual(status, 0, messages)

    def test_code_over_64k(self):
        status, messages = link(0x10000 + 1, 16, 0)
        self.assertNotEqual(status, 0)
        self.assertIn("the code segment overflows 64 KiB", messages)

    def test_data_over_64k(self):
        status, messages = link(16, 0x9000, 0x6000)  # with the 8 KiB stack: 0x11000
        self.assertNotEqual(status, 0)
        self.assertIn("the data segment", messages)

    def test_heap_too_large_for_the_segment(self):
        status, messages = link(16, 0x1000, 0, heap=0xF000)
        self.assertNotEqual(status, 0)
        self.assertIn("the data segment", messages)

    def test_sizes_as_asked(self):
        status, messages = link(16, 0x1000, 0, stack=0x1000, heap=0x400)
        self.assertEqual(status, 0, messages)

    def test_stack_too_small(self):
        status, messages = link(16, 0x1000, 0, stack=0x100)
        self.assertNotEqual(status, 0)
        self.assertIn("the stack must be at least 1 KiB", messages)


if __name__ == "__main__":
    ASSEMBLER, LINKER, SCRIPT = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main(verbosity=2)
