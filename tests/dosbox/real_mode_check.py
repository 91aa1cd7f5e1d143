#!/usr/bin/env python3
"""Checks that DOS images never leave real mode (or virtual-8086 mode):
their code segment, disassembled as 16-bit code, holds no move to or from
a control register (CR0 switches to protected mode), no LGDT, LIDT or LMSW.
Also checks each MZ header as the linker script writes it: no relocations,
the file's length as the header gives it, the entry point in the code; and
prints each image's sizes: its code, its initialized data and the memory
it needs (the PSP, the code and the whole data segment).

Usage: real_mode_check.py OBJDUMP IMAGE.EXE...      (fails on any finding)
       real_mode_check.py OBJDUMP --self-test       (the check finds each
                                                     instruction it looks for)
"""

import os
import re
import struct
import subprocess
import sys
import tempfile

FORBIDDEN = re.compile(r"%cr\d|\blgdt|\blidt|\blmsw")


PSP_BYTES = 256


def code_segment(image, sizes=None):
    """The bytes of the code segment of an MZ image, and the problems found
    in its header; `sizes`, a dict, receives the image's sizes."""
    problems = []
    if len(image) < 32 or image[:2] != b"MZ":
        return b"", ["no MZ header"]
    (last_page, pages, relocations, header_paragraphs, min_extra, _, ss, _, _, ip, cs, _, _) = \
        struct.unpack_from("<13H", image, 2)
    if sizes is not None:
        sizes["code"] = ss * 16
        sizes["data"] = len(image) - header_paragraphs * 16 - ss * 16
        sizes["memory"] = PSP_BYTES + len(image) - header_paragraphs * 16 + min_extra * 16
    size = pages * 512 - (512 - last_page if last_page else 0)
    if size != len(image):
        problems.append("the header gives %d bytes, the file has %d" % (size, len(image)))
    if relocations:
        problems.append("%d relocations" % relocations)
    if cs != 0:
        problems.append("CS is %04Xh from the load segment, not 0" % cs)
    start = header_paragraphs * 16
    code = image[start:start + ss * 16]
    if ip >= len(code):
        problems.append("the entry point lies outside the code")
    return code, problems


def findings(objdump, code):
    with tempfile.NamedTemporaryFile(suffix=".bin") as f:
        f.write(code)
        f.flush()
        listing = subprocess.run([objdump, "-D", "-b", "binary", "-m", "i8086", f.name],
                                 check=True, capture_output=True, text=True).stdout
    instructions = [line for line in listing.splitlines() if re.match(r"\s+[0-9a-f]+:\t", line)]
    return [line.strip() for line in instructions if FORBIDDEN.search(line)], len(instructions)


def check(objdump, path):
    sizes = {}
    with open(path, "rb") as f:
        code, problems = code_segment(f.read(), sizes)
    found, count = findings(objdump, code)
    if count == 0:
        problems.append("no instructions found")
    for line in found:
        problems.append("leaves real mode: " + line)
    return problems, sizes


def self_test(objdump):
    """Each forbidden instruction, between no-ops, is found; no-ops alone
    are not."""
    samples = {
        "mov %eax,%cr0": b"\x0f\x22\xc0",
        "mov %cr0,%eax": b"\x0f\x20\xc0",
        "lgdt": b"\x0f\x01\x16\x00\x00",
        "lgdtl (32-bit operand)": b"\x66\x0f\x01\x16\x00\x00",
        "lidt": b"\x0f\x01\x1e\x00\x00",
        "lmsw": b"\x0f\x01\xf0",
    }
    failures = []
    for name, sample in samples.items():
        found, _ = findings(objdump, b"\x90" * 7 + sample + b"\x90" * 7)
        if not found:
            failures.append("not found: " + name)
    found, _ = findings(objdump, b"\x90" * 32)
    if found:
        failures.append("found in no-ops: %s" % found)
    return failures


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    objdump = argv[1]
    if argv[2] == "--self-test":
        failures = self_test(objdump)
        for f in failures:
            print(f)
        return 1 if failures else 0
    status = 0
    for path in argv[2:]:
        problems, sizes = check(objdump, path)
        name = os.path.basename(path)
        if problems:
            status = 1
            for p in problems:
                print("%s: %s" % (name, p))
        else:
            print("%s: real mode only; code %d bytes, initialized data %d bytes, memory %d bytes"
                  % (name, sizes["code"], sizes["data"], sizes["memory"]))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
