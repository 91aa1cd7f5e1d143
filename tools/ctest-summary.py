"""Reads the JUnit file of a CTest run (ctest --output-junit FILE) and prints,
for each test that was skipped, one line "skipped: NAME: REASON" (the reason
is the test's own: the line after GoogleTest's "Skipped", else the last line
the test printed), then one line "PASSED FAILED SKIPPED" of counts for the
caller to add up. A GoogleTest case that skipped counts as skipped, whether or
not CTest knew it.

Usage: python3 tools/ctest-summary.py JUNIT_FILE
"""

import sys
import xml.etree.ElementTree as ET


def reason_of(output):
    lines = [line.strip() for line in output.splitlines()]
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            return next((rest for rest in lines[i + 1:] if rest), "no reason given")
    said = [line for line in lines if line and not line.startswith("[")
            and not line.startswith(("Running main()", "Note: Google Test filter"))]
    return said[-1] if said else "no reason given"


def main():
    passed = failed = skipped = 0
    for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
        output = case.findtext("system-out") or ""
        status = case.get("status")
        if status == "fail" or case.find("failure") is not None:
            failed += 1
        elif status in ("notrun", "disabled") or case.find("skipped") is not None \
                or "[  SKIPPED ]" in output:
            skipped += 1
            print(f"skipped: {case.get('name')}: {reason_of(output)}")
        else:
            passed += 1
    print(passed, failed, skipped)


if __name__ == "__main__":
    main()
