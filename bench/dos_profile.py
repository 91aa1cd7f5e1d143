#!/usr/bin/env python3
"""Where a DOS program's time goes in DOSBox: runs it under PROFILE.EXE
(bench/dos_profile.cpp), which counts at about 9300 ticks a second of
emulated time where the program's code was interrupted, and names the
functions of those places from the program's ELF file (NAME.EXE.elf, by
the cross tools' nm). At fixed cycles the ticks come at even steps of
emulated instructions, so each function's share of the ticks is its share
of the run's emulated time (a repeated string instruction counts at the
instruction). Ticks outside the program's code (DOS, the BIOS) are counted
apart. DOSBox carries out DOS's file calls on the host with the interrupts
off, yet charges a read or write of a few KiB thousands of emulated
instructions' time: the ticks that fall due meanwhile come as one, at the
instruction after the INT 21h, so that the DOS calls' share is shown below
what it is, and the ticks in all fall short of the run's time.

The image is the one bench/dos_speed.py makes, of WIDTH x HEIGHT.

Usage: bench/dos_profile.py BUILD_DOS_DIR PROGRAM OPERATION WIDTH HEIGHT [TOP [PLACES]]
  e.g. bench/dos_profile.py build-dos HALDUP-C.EXE /1 2048 2048
TOP functions are listed (40), then the PLACES pieces of 8 bytes of code
with the most ticks (none), for a look at the disassembly of the ELF file
(i686-linux-gnu-objdump -d -m i8086 NAME.EXE.elf)."""

import bisect
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dosbox"))
import dos_speed  # noqa: E402
import dosbox_run  # noqa: E402
from dosbox_run import Case, run_cases  # noqa: E402


def symbols(elf):
    """The code's functions as (offset, name), by offset."""
    out = subprocess.run(["i686-linux-gnu-nm", "-n", "-C", elf], check=True, capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) == 3 and parts[1] in "tTwW":
            found.append((int(parts[0], 16), parts[2]))
    return found


def main(argv):
    if len(argv) < 6:
        print(__doc__, file=sys.stderr)
        return 2
    build, program, operation, width, height = argv[1], argv[2], argv[3], int(argv[4]), int(argv[5])
    top = int(argv[6]) if len(argv) > 6 else 40
    places = int(argv[7]) if len(argv) > 7 else 0
    dosbox_run.CONFIG = dosbox_run.CONFIG.replace("cycles=max", "cycles=fixed %d" % dos_speed.CYCLES)
    image = open(os.path.join(build, program), "rb").read()
    files = {"IN.BMP": dos_speed.bmp(width, height), "PROG.EXE": image}
    case = Case("PROFILE.EXE", "PROG.EXE %s IN.BMP OUT.BMP" % operation, files=files)
    outcome = run_cases(build, [case], timeout=600)[0]
    text = {k.upper(): v for k, v in outcome.files.items()}.get("PROFILE.TXT", b"").decode("ascii")
    if not outcome.ended_normally or not text.startswith("segment "):
        sys.exit("PROFILE.EXE %s: no profile (%s)" % (program, outcome.note))
    lines = text.splitlines()
    head = lines[0].split()
    other = int(head[3])
    counts = [tuple(map(int, line.split())) for line in lines[1:] if line]
    table = symbols(os.path.join(build, program + ".elf"))
    starts = [offset for offset, _ in table]
    by_function = {}
    def function_of(offset):
        i = bisect.bisect_right(starts, offset) - 1
        return (table[i][1], offset - table[i][0]) if i >= 0 else ("?", offset)

    for offset, count in counts:
        # An 8-byte piece is counted to the function where it starts (the
        # first instructions of a function that starts inside it go to the
        # one before).
        name = function_of(offset)[0]
        by_function[name] = by_function.get(name, 0) + count
    total = sum(by_function.values()) + other
    print("%s %s %d x %d: %d ticks, %d outside its code" % (program, operation, width, height, total, other))
    ranked = sorted(by_function.items(), key=lambda item: -item[1])
    for name, count in ranked[:top]:
        print("%6.2f%%  %7d  %s" % (100.0 * count / total, count, name[:110]))
    if places:
        print("The %d places of 8 bytes with the most ticks:" % places)
        for offset, count in sorted(counts, key=lambda c: -c[1])[:places]:
            name, within = function_of(offset)
            print("%6.2f%%  %7d  %04x  %s+%d" % (100.0 * count / total, count, offset, name[:90], within))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
