#!/usr/bin/env python3
"""The package for DOS users (cmake/dos-package.cmake), as a user unzips it:

- its layout is a FreeDOS package's: APPINFO/HALDUP.LSM, the build's
  programs in BIN/ (the same bytes), and in DOC/HALDUP/ the README, the
  licence, a manual page for haldup and for each program, and the sample
  image; every name is an upper-case 8.3 name;
- the metadata has the fields a FreeDOS package's LSM holds;
- every text is ASCII in CR LF, no line over 80 columns, and speaks of DOS
  only: no umask, link, /dev/, apt-get, nor the shell's quoted '*1';
- SAMPLE.BMP is an 8-bit BMP;
- the README's command lines that run a program on the sample run in
  DOSBox as written there, and leave the image the README says.

Usage: package_test.py BUILD_DOS_DIR ZIP [--no-dosbox]"""

import io
import os
import re
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

failures = []
FORBIDDEN = [re.compile(p, re.I) for p in (r"umask", r"\blink", r"/dev/", r"apt-get", r"'\*1'")]
LSM_FIELDS = ["Title", "Version", "Entered-date", "Description", "Author", "Maintained-by",
              "Platforms", "Copying-policy"]
DOS_NAME = re.compile(r"^[A-Z0-9_\-]{1,8}(\.[A-Z0-9_\-]{1,3})?$")


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def bmp_size(data):
    if len(data) < 54 or data[:2] != b"BM":
        return None
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    return width, height, bits


def check_text(name, data):
    if any(b > 0x7E and b not in (0x0D, 0x0A) or (b < 0x20 and b not in (0x0D, 0x0A)) for b in data):
        fail("%s: a byte that is not printable ASCII" % name)
    if re.search(rb"(?<!\r)\n", data) or re.search(rb"\r(?!\n)", data):
        fail("%s: a line end that is not CR LF" % name)
    if not data.endswith(b"\r\n"):
        fail("%s: the last line has no CR LF" % name)
    text = data.decode("ascii", "replace")
    for number, line in enumerate(text.split("\r\n"), 1):
        if len(line) > 80:
            fail("%s:%d: %d columns" % (name, number, len(line)))
        for word in FORBIDDEN:
            if word.search(line):
                fail("%s:%d: %r holds %r" % (name, number, line, word.pattern))


def readme_runs(text):
    """The README's lines that run a program on the sample in DOC\\HALDUP:
    (program, tail, the target, the size the README gives it)."""
    runs = []
    for m in re.finditer(r"^ *C:\\DOC\\HALDUP> \.\.\\\.\.\\bin\\(haldup-[a-z]) ([/*]\d) sample\.bmp (\S+)$",
                         text, re.M):
        runs.append((m.group(1).upper() + ".EXE", m.group(2), m.group(3)))
    return runs


def main(argv):
    build, package = argv[1], argv[2]
    use_dosbox = "--no-dosbox" not in argv
    with zipfile.ZipFile(package) as z:
        files = {info.filename: z.read(info) for info in z.infolist() if not info.is_dir()}

    programs = sorted(n for n in os.listdir(build) if re.fullmatch(r"HALDUP-[A-Z]\.EXE", n))
    if not programs:
        fail("the build holds no HALDUP-?.EXE")
    pages = ["HALDUP.TXT"] + [p[:-4] + ".TXT" for p in programs]
    expected = {"APPINFO/HALDUP.LSM"} | {"BIN/" + p for p in programs} | {
        "DOC/HALDUP/" + n for n in ["README.TXT", "LICENSE.TXT", "SAMPLE.BMP"] + pages}
    for name in sorted(set(files) - expected):
        fail("a file the package should not hold: " + name)
    for name in sorted(expected - set(files)):
        fail("missing from the package: " + name)
    for name in files:
        for part in name.split("/"):
            if not DOS_NAME.match(part):
                fail("not an upper-case 8.3 name: %s in %s" % (part, name))

    for p in programs:
        if files.get("BIN/" + p) != open(os.path.join(build, p), "rb").read():
            fail("BIN/%s is not the build's %s" % (p, p))

    for name, data in files.items():
        if name.endswith((".TXT", ".LSM")):
            check_text(name, data)

    lsm = files.get("APPINFO/HALDUP.LSM", b"").decode("ascii", "replace").split("\r\n")
    if lsm[:1] != ["Begin3"] or "End" not in lsm:
        fail("HALDUP.LSM is not a Begin3 ... End block")
    given = dict(line.split(":", 1) for line in lsm if ":" in line)
    for field in LSM_FIELDS:
        if not given.get(field, "").strip():
            fail("HALDUP.LSM has no " + field)
    if given.get("Title", "").strip() != "HALDUP":
        fail("HALDUP.LSM's title is not HALDUP")

    sample = files.get("DOC/HALDUP/SAMPLE.BMP", b"")
    size = bmp_size(sample)
    if not size or size[2] != 8 or size[0] <= 0 or size[1] <= 0:
        fail("SAMPLE.BMP is not an 8-bit BMP: %r" % (size,))
        return 1

    readme = files.get("DOC/HALDUP/README.TXT", b"").decode("ascii", "replace").replace("\r\n", "\n")
    runs = readme_runs(readme)
    if not runs:
        fail("the README runs no program on the sample")
    if not use_dosbox:
        print("dosbox is not installed: the README's runs not tried")
    else:
        from dosbox_run import Case, run_cases
        cases = [Case(os.path.join(build, program), "%s sample.bmp %s" % (op, target),
                      files={"sample.bmp": sample}) for program, op, target in runs]
        for (program, op, target), outcome in zip(runs, run_cases(build, cases)):
            where = "%s %s sample.bmp %s" % (program, op, target)
            if not outcome.ended_normally or outcome.status != 0:
                fail("%s: ended with status %r" % (where, outcome.status))
                continue
            made = {k.lower(): v for k, v in outcome.files.items()}.get(target.lower())
            n = int(op[1])
            want = (size[0] >> n, size[1] >> n) if op[0] == "/" else (size[0] << n, size[1] << n)
            got = bmp_size(made) if made else None
            if not got or got[:2] != want:
                fail("%s: left %r, not a BMP of %d x %d" % (where, got, *want))
            elif "%d x %d" % want not in readme and op[0] == "/":
                fail("the README does not give the size %d x %d that %s leaves" % (*want, where))

    print("%d files, %d README runs: %s" % (len(files), len(runs), "FAIL" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
