"""The editions the build makes: the programs of its one list
(HALDUP_EDITIONS), which CMake writes into the build folder for these scripts
(tests/prepare/editions.txt there, one program a line, in the list's order)."""

import os


def programs(build):
    """Each edition's program: haldup-a, ..."""
    path = os.path.join(build, "tests", "prepare", "editions.txt")
    with open(path, encoding="utf-8") as listed:
        found = [line.strip() for line in listed if line.strip()]
    if not found:
        raise SystemExit(f"{path} names no edition")
    return found


def letters(build):
    """Each edition's letter, as haldup-fit's --edition takes it: a, ..."""
    return [program.rsplit("-", 1)[1] for program in programs(build)]
