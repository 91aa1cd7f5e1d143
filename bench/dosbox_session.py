#!/usr/bin/env python3
"""The time of a DOSBox session of the DOS tests' runner
(tests/dosbox/dosbox_run.py) against its number of cases: each case runs
PROBE.EXE once (a line of output, a file, a screen dump).

Usage: bench/dosbox_session.py BUILD_DOS_DIR [N ...]   (default: 1 10 50 200)"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dosbox"))
from dosbox_run import MONOCHROME_MACHINE, Case, run_cases  # noqa: E402


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = argv[1]
    counts = [int(n) for n in argv[2:]] or [1, 10, 50, 200]
    for machine in ("svga_s3", MONOCHROME_MACHINE):
        for n in counts:
            timings = []
            cases = [Case("PROBE.EXE", "p:case~%d w:OUT.TXT:x s:1E:done" % i, machine=machine) for i in range(n)]
            outcomes = run_cases(build, cases, timings=timings)
            ran = sum(1 for o in outcomes if o.ended_normally)
            _, _, seconds = timings[0]
            print("%-9s %4d cases: %6.2f s a session, %6.1f ms a case (%d ran)"
                  % (machine, n, seconds, 1000 * seconds / n, ran))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
