#!/usr/bin/env python3
"""Each DOS edition's time against the DOS yardstick (bench/dos_yardstick.cpp,
YARDSTIK.EXE) in DOSBox with fixed cycles, on the benchmark images that fit
DOS's limits (8.3 names, the DOS editions' widest rows), with fewer rows
than the Linux benchmarks' (a few MiB a file: at 20000 cycles a run takes a
second or two).

DOSBox at `cycles=fixed N` runs N emulated instructions for each
millisecond of wall time, so wall time tracks emulated work; but DOSBox
carries out INT 21h on the host, and what it charges a file call in
emulated time (thousands of instructions' worth for a read or write of a
few KiB) is its own measure, not an instruction count. So the
script first checks that wall time tracks the work: the yardstick's time at
20000 and at 40000 cycles (their ratio is 2 when the time is all emulated
instructions, less by what the host's share of DOS calls adds), and at
twice the rows (a ratio of 2 again).

Its emulated time is measured too, by TIMERUN.EXE (bench/dos_timerun.cpp),
which reads the PIT's clocks around the EXEC of the program inside DOSBox,
less those of the same program's usage screen; the ratios between programs
are of emulated time.

A program's wall time on a run is measured by difference: a DOSBox session runs
the case REPEAT times, another runs the same program REPEAT times on its
usage screen (no file touched), and the time of one run is the difference
of the two sessions' wall times over REPEAT. That takes out DOSBox's start,
the runner's own programs around each case and the loading of the program.
Each figure is the median of ROUNDS such pairs. Every edition's target is
checked byte for byte against the yardstick's.

Usage: bench/dos_speed.py BUILD_DOS_DIR [ROUNDS] [REPEAT]   (default 3 2)"""

import os
import statistics
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dosbox"))
import dosbox_run  # noqa: E402
from dosbox_run import Case, run_cases  # noqa: E402

CYCLES = 20000


def bmp(width, height):
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", 1078 + width * height, 0, 0, 1078, 40,
                         width, height, 1, 8, 0, width * height, 0, 0, 256, 256)
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
    return header + palette + bytes((x * 7 + y * 13 + (x * y >> 5)) & 0xFF
                                    for y in range(height) for x in range(width))


def session_seconds(build, program, tail, files, repeat, cycles):
    dosbox_run.CONFIG = BASE_CONFIG.replace("cycles=max", "cycles=fixed %d" % cycles)
    timings = []
    cases = [Case(program, tail, files=dict(files)) for _ in range(repeat)]
    outcomes = run_cases(build, cases, timings=timings, timeout=60 + 600 * repeat)
    for o in outcomes:
        if not o.ended_normally:
            sys.exit("%s %s did not end normally: %s" % (program, tail, o.note))
    first = outcomes[0]
    first.files = {k.upper(): v for k, v in first.files.items()}
    return timings[0][2], first


def run_time(build, program, tail, files, rounds, repeat, cycles=CYCLES):
    """The median time of one run in seconds, and the first run's outcome."""
    times = []
    outcome = None
    for _ in range(rounds):
        busy, outcome = session_seconds(build, program, tail, files, repeat, cycles)
        idle, _ = session_seconds(build, program, "", {}, repeat, cycles)
        times.append((busy - idle) / repeat)
    return statistics.median(times), outcome


BASE_CONFIG = dosbox_run.CONFIG
PIT_HZ = 1193182


def emulated_time(build, program, tail, files, rounds, cycles=CYCLES):
    """The median emulated time of one run in seconds, by TIMERUN.EXE (the PIT
    clocks around the EXEC), less that of the program's usage screen."""
    dosbox_run.CONFIG = BASE_CONFIG.replace("cycles=max", "cycles=fixed %d" % cycles)
    image = open(os.path.join(build, program), "rb").read()
    cases = []
    for _ in range(rounds):
        cases.append(Case("TIMERUN.EXE", "PROG.EXE " + tail, files=dict(files, **{"PROG.EXE": image})))
        cases.append(Case("TIMERUN.EXE", "PROG.EXE", files={"PROG.EXE": image}))
    clocks = []
    for o in run_cases(build, cases, timeout=60 + 600 * rounds):
        text = {k.upper(): v for k, v in o.files.items()}.get("TIMERUN.TXT", b"").decode("ascii")
        if not o.ended_normally or not text.startswith("clocks "):
            sys.exit("TIMERUN.EXE %s %s: no time (%s)" % (program, tail, o.note))
        clocks.append(int(text.split()[1]))
    runs = [clocks[i] - clocks[i + 1] for i in range(0, len(clocks), 2)]
    return statistics.median(runs) / PIT_HZ

# operation, width, height, the editions whose DOS limits take that width
IMAGES = [
    ("/1", 4096, 1024, ["A", "C"]),
    ("/1", 2048, 2048, ["A", "B", "C"]),
    ("*1", 2048, 512, ["A"]),
    ("*1", 1024, 1024, ["A", "B", "C"]),
]


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = argv[1]
    rounds = int(argv[2]) if len(argv) > 2 else 3
    repeat = int(argv[3]) if len(argv) > 3 else 2
    built = [e for e in "ABC" if os.path.exists(os.path.join(build, "HALDUP-%s.EXE" % e))]

    print("Does wall time track emulated work? The yardstick halving 2048 wide:")
    small = {"IN.BMP": bmp(2048, 1024)}
    large = {"IN.BMP": bmp(2048, 2048)}
    t_small, _ = run_time(build, "YARDSTIK.EXE", "/1 IN.BMP OUT.BMP", small, rounds, repeat)
    t_large, _ = run_time(build, "YARDSTIK.EXE", "/1 IN.BMP OUT.BMP", large, rounds, repeat)
    t_fast, _ = run_time(build, "YARDSTIK.EXE", "/1 IN.BMP OUT.BMP", large, rounds, repeat, 2 * CYCLES)
    print("  1024 rows at %d cycles: %.3f s; 2048 rows: %.3f s (ratio %.2f, 2 if time tracks rows)"
          % (CYCLES, t_small, t_large, t_large / t_small))
    print("  2048 rows at %d cycles: %.3f s (ratio %.2f to %d cycles, 2 if time is all emulated work)"
          % (2 * CYCLES, t_fast, t_large / t_fast, CYCLES))
    print()
    e_large = emulated_time(build, "YARDSTIK.EXE", "/1 IN.BMP OUT.BMP", large, rounds)
    print("  2048 rows at %d cycles, emulated time (TIMERUN.EXE): %.3f s (wall over emulated %.2f)"
          % (CYCLES, e_large, t_large / e_large))
    print()
    print("At cycles=fixed %d: wall time the median of %d pairs of sessions of %d runs each;" % (CYCLES, rounds, repeat))
    print("emulated time the median of %d runs by TIMERUN.EXE; the ratios of emulated time." % rounds)
    print()
    print("| operation | image | program | wall (s) | emulated (s) | wall / yardstick | emulated / yardstick | emulated / HALDUP-A |")
    print("|---|---|---|--:|--:|--:|--:|--:|")
    for op, width, height, editions in IMAGES:
        files = {"IN.BMP": bmp(width, height)}
        tail = "%s IN.BMP OUT.BMP" % op
        t_yard, o_yard = run_time(build, "YARDSTIK.EXE", tail, files, rounds, repeat)
        e_yard = emulated_time(build, "YARDSTIK.EXE", tail, files, rounds)
        want = o_yard.files.get("OUT.BMP")
        name = "halving" if op[0] == "/" else "doubling"
        print("| %s | %d x %d | YARDSTIK %s | %.3f | %.3f | | | |" % (name, width, height, op, t_yard, e_yard))
        e_a = None
        for e in editions:
            if e not in built:
                continue
            t, o = run_time(build, "HALDUP-%s.EXE" % e, tail, files, rounds, repeat)
            em = emulated_time(build, "HALDUP-%s.EXE" % e, tail, files, rounds)
            if o.status != 0 or o.files.get("OUT.BMP") != want:
                print("  HALDUP-%s.EXE: status %r, target %s the yardstick's" % (
                    e, o.status, "equal to" if o.files.get("OUT.BMP") == want else "not"))
            if e == "A":
                e_a = em
            print("| %s | %d x %d | HALDUP-%s %s | %.3f | %.3f | %.2f | %.2f | %s |" % (
                name, width, height, e, op, t, em, t / t_yard, em / e_yard, "%.2f" % (em / e_a) if e_a else ""))
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
