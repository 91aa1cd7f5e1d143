#!/usr/bin/env python3
"""The DOS programs' memory: each image's code, initialized data and the
memory DOS gives it (its MZ header), its data segment as the linker laid it
out, and, measured in DOSBox, the most stack and heap that edition A's and
B's runs use, in their deepest cases (the widest rows each edition takes, a
run of nine passes, the usage screen, a message, a failure report), through
MEMUSE.EXE, which runs the editions as their programs do with the stack
painted first.

Usage: bench/dos_memory.py BUILD_DOS_DIR"""

import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "dosbox"))
from dosbox_run import Case, run_cases  # noqa: E402
import real_mode_check  # noqa: E402


def bmp(width, height):
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 1078 + width * height, 0, 0, 1078, 40,
                         width, height, 1, 8, 0, width * height, 0, 0, 256, 256)
    return header + bytes(1024) + bytes((x * 3 + y) & 0xFF for y in range(height) for x in range(width))


# edition, name, tail, files
RUNS = [
    ("a", "halving 4096 wide", "/1 in.bmp out.bmp", {"in.bmp": bmp(4096, 4)}),
    ("a", "doubling 2048 wide", "*1 in.bmp out.bmp", {"in.bmp": bmp(2048, 2)}),
    ("a", "nine halvings", "/9 in.bmp out.bmp", {"in.bmp": bmp(512, 512)}),
    ("a", "the usage screen", "", {}),
    ("a", "the size message", "/1 in.bmp out.bmp", {"in.bmp": bmp(4098, 2)}),
    ("a", "a missing source", "/1 no.bmp out.bmp", {}),
    ("b", "halving 2048 wide", "/1 in.bmp out.bmp", {"in.bmp": bmp(2048, 4)}),
    ("b", "doubling 1024 wide", "*1 in.bmp out.bmp", {"in.bmp": bmp(1024, 2)}),
    ("b", "nine halvings", "/9 in.bmp out.bmp", {"in.bmp": bmp(512, 512)}),
    ("b", "the usage screen", "", {}),
    ("b", "the size message", "/1 in.bmp out.bmp", {"in.bmp": bmp(2050, 2)}),
    ("b", "a failure report", "/1 no.bmp out.bmp", {}),
]


def segment(map_file):
    """The data segment's parts from the linker's map: data, zeroed data,
    heap, stack, in bytes."""
    symbols = {}
    with open(map_file) as f:
        for line in f:
            m = re.match(r"\s+0x([0-9a-f]+)\s+(__\w+) = ", line)
            if m:
                symbols[m.group(2)] = int(m.group(1), 16)
    return (symbols["__data_bytes"], symbols["__bss_end"] - symbols["__bss_start"],
            symbols["__heap_end"] - symbols["__heap_start"], symbols["__segment_end"] - symbols["__stack_bottom"])


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = argv[1]
    print("%-13s %7s %7s %8s   data segment: %6s %6s %6s %6s" % (
        "program", "code", "data", "memory", "data", "zeroed", "heap", "stack"))
    for name in ("HALDUP-A.EXE", "HALDUP-B.EXE"):
        with open(os.path.join(build, name), "rb") as f:
            sizes = {}
            real_mode_check.code_segment(f.read(), sizes)
        data, zeroed, heap, stack = segment(os.path.join(build, name + ".map"))
        print("%-13s %7d %7d %8d   %20d %6d %6d %6d" % (
            name, sizes["code"], sizes["data"], sizes["memory"], data, zeroed, heap, stack))
    print()
    cases = [Case("MEMUSE.EXE", ("%s %s" % (edition, tail)).strip(), files=files) for edition, _, tail, files in RUNS]
    for (edition, name, _, _), o in zip(RUNS, run_cases(build, cases)):
        line = o.files.get("memuse.txt", b"").decode("ascii").strip() if o.ran else o.note
        print("edition %s, %-20s %s" % (edition.upper(), name + ":", line))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
