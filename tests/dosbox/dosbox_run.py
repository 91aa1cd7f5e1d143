#!/usr/bin/env python3
"""Runs DOS programs in DOSBox, headless, many cases in one session.

A case is a program, its command tail, the files of its current folder
before the run, whether its standard output is captured (by `>`, as a
user at the DOS prompt would redirect it) and how the text screen stands
when it starts. Its outcome is how it ended (the exit status and the kind
of end that DOS gives the program that started it, INT 21h 4Dh), the bytes
of its standard output, the text screen with its attributes and the cursor
when it ended, and the files of its folder afterwards.

Inside the session each case runs in a folder of its own, C:\\Cnnnn, started
by the test program CASERUN.EXE (by EXEC, with the tail read from a file so
that it reaches the program byte for byte) and followed by SCREEN.EXE, which
dumps the screen; SCREEN.EXE also sets the screen up before the case. Both
are built by the DOS build (tests/dosbox/programs). Cases of one machine
(DOSBox's `machine`, `hercules` for the monochrome mode 7) share a session.

As a module:
    from dosbox_run import Case, Screen, run_cases
    outcomes = run_cases(build_dir, [Case("HALDUP-A.EXE", "/1 in.bmp out.bmp",
                                          files={"in.bmp": data})])
As a command, with the cases as JSON (see main below):
    dosbox_run.py BUILD_DIR CASES.json OUTCOMES.json [--raw DIR] [--sessions N]
A test in C++ gives each case a "folder" that it has set up, and reads the
outcomes as plain files with --raw (see main).
"""

import base64
import concurrent.futures
import dataclasses
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The DOSBox configuration of a session. cycles=max: the programs are
# timed by benchmarks, never here.
CONFIG = """\
[sdl]
fullscreen=false
output=surface
[dosbox]
machine={machine}
memsize=16
[render]
frameskip=0
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=true
ems=true
umb=true
keyboardlayout=none
[autoexec]
mount c "{root}"
c:
call C:\\RUN.BAT
exit
"""

DEFAULT_MACHINE = "svga_s3"
MONOCHROME_MACHINE = "hercules"
MOST_TAIL_BYTES = 126

# Seconds a session may take: a start, and a share for each case. A case
# that hangs ends its session there; its outcome and those after it say so.
SESSION_START_SECONDS = 30
SECONDS_PER_CASE = 10


@dataclasses.dataclass
class Screen:
    """How the text screen stands when a case starts: every cell a blank in
    `attribute`, the cursor at `row` and `column` (0-based)."""
    attribute: int = 0x07
    row: int = 0
    column: int = 0


@dataclasses.dataclass
class Case:
    """One run. `program` is the host path of the DOS program, a name in
    the build folder, or a DOS path (C:\\...) run as it stands. `files` maps names in the case's folder (a '/' for a
    subfolder) to their bytes; `folder`, when given instead, is a host folder
    whose files are the case's, and which receives the files afterwards.
    `stdout`: capture standard output (else it reaches the screen).
    `break_at_write`: press Ctrl-Break as the program's write through DOS
    (INT 21h 40h) of that number, counted from 1, starts. `fail`: a
    (function, k, error) whose k-th call (from 1) of INT 21h `function`
    fails with that DOS error, never reaching DOS. `device_error`: a
    (function, k, error) whose k-th call meets the device error (0..12:
    0 write-protect, 2 drive not ready, 12 general failure) through the
    program's own INT 24h handler, then fails with error 83 (the handler's
    "fail"). `dos_version`: a (major, minor) that INT 21h 30h answers.
    `drive_a`: the bytes of a FAT floppy image (mkfs.fat) that DOSBox
    mounts as drive A: for the case alone; its files afterwards are the
    outcome's `drive_a` (read back by mtools). `leave_kib`: CASERUN holds
    all of the largest free block but that many KiB while the program runs.
    `free_handles`: CASERUN opens NUL until DOS refuses a handle, then
    closes that many, so that the program inherits the rest.
    `short_write`: a (function, k) whose k-th call (a write, 40h) reaches
    DOS with half its count, as a full disk stores part of a write.
    `log_kib`: CASERUN logs the program's file calls of INT 21h and the
    screen's rows as they change in a block of that many KiB (the format:
    tests/dosbox/programs/caserun.cpp), with the bytes of each write when
    `log_bytes`; the outcome's `log` holds it."""
    program: str
    tail: str | bytes = b""
    files: dict = dataclasses.field(default_factory=dict)
    folder: str | None = None
    stdout: bool = True
    screen: Screen = dataclasses.field(default_factory=Screen)
    machine: str = DEFAULT_MACHINE
    break_at_write: int | None = None
    fail: tuple | None = None
    device_error: tuple | None = None
    dos_version: tuple | None = None
    drive_a: bytes | None = None
    leave_kib: int | None = None
    free_handles: int | None = None
    short_write: tuple | None = None
    log_kib: int | None = None
    log_bytes: bool = False


@dataclasses.dataclass
class ScreenDump:
    """The text screen when a case ended: its video mode, its size, the
    cursor, and its cells as (character, attribute) pairs, row by row."""
    mode: int
    columns: int
    rows: int
    cursor: tuple
    cells: list

    def text(self, row):
        return bytes(c for c, _ in self.cells[row * self.columns:(row + 1) * self.columns]).decode("cp437")

    def attributes(self, row):
        return [a for _, a in self.cells[row * self.columns:(row + 1) * self.columns]]

    def cell(self, row, column):
        return self.cells[row * self.columns + column]


@dataclasses.dataclass
class Outcome:
    """What a case left. `ran` is false when the program never ran
    (`not_run_error`: DOS's error code from EXEC, or None when the session
    ended before the case: `note` says why). `kind` is DOS's kind of end: 0
    normal, 1 Ctrl-C, 2 critical error, 3 resident; `ended_normally` is
    kind 0. `vectors_kept`: the Ctrl-Break vectors (INT 1Bh, 23h) were as
    before the run when it ended. `stdout` is None when it was not
    captured."""
    ran: bool
    status: int | None = None
    kind: int | None = None
    vectors_kept: bool | None = None
    not_run_error: int | None = None
    stdout: bytes | None = None
    screen: ScreenDump | None = None
    files: dict = dataclasses.field(default_factory=dict)
    drive_a: dict | None = None
    log: bytes | None = None
    note: str = ""

    @property
    def ended_normally(self):
        return self.ran and self.kind == 0


class SessionError(Exception):
    pass


def parse_screen(data):
    head, _, cells = data.partition(b"\r\n")
    m = re.fullmatch(rb"mode (\d+) columns (\d+) rows (\d+) cursor (\d+) (\d+)", head)
    if not m:
        raise SessionError("unreadable screen dump: %r" % head[:80])
    mode, columns, rows, row, column = (int(x) for x in m.groups())
    if len(cells) != 2 * columns * rows:
        raise SessionError("screen dump of %d bytes for %d x %d" % (len(cells), columns, rows))
    return ScreenDump(mode, columns, rows, (row, column),
                      [(cells[i], cells[i + 1]) for i in range(0, len(cells), 2)])


def read_folder(folder):
    """The files under `folder`, by their names relative to it ('/' between)."""
    found = {}
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder).replace(os.sep, "/")] = f.read()
    return found


def write_files(folder, files):
    for name, data in files.items():
        path = os.path.join(folder, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


def dos_names(before, after):
    """The files after the run under the names the case gave them: DOS
    makes every name it creates upper case, so a name that the case had is
    given back as the case spelled it, and a new one in lower case (as the
    Linux tests name their files)."""
    spelled = {name.upper(): name for name in before}
    return {spelled.get(name.upper(), name.lower()): data for name, data in after.items()}


def is_dos_name(name):
    return re.fullmatch(r"[A-Z0-9_$~!#%&'@^`{}()-]{1,8}(\.[A-Z0-9_$~!#%&'@^`{}()-]{1,3})?", name.upper()) is not None


def is_dos_path(name):
    """A program named by its DOS path (C:\\...), run as named: one that need
    not exist."""
    return re.match(r"[A-Za-z]:\\", name) is not None


def find_program(build_dir, name):
    path = name if os.path.isabs(name) else os.path.join(build_dir, name)
    if not os.path.isfile(path):
        raise SessionError("no DOS program %s" % path)
    return path


def run_session(build_dir, cases, dosbox="dosbox", timeout=None):
    """Runs `cases` (one machine) in one DOSBox session; yields their
    outcomes and the session's time in seconds."""
    with tempfile.TemporaryDirectory(prefix="dosbox-session-") as work:
        root = os.path.join(work, "c")
        for sub in ("BIN", "OUT"):
            os.makedirs(os.path.join(root, sub))
        for tool in ("CASERUN.EXE", "SCREEN.EXE"):
            shutil.copy(find_program(build_dir, tool), os.path.join(root, "BIN", tool))

        # Each program once in C:\BIN, under its own name when DOS can take
        # it and it is free, else as Pn.EXE.
        programs = {}
        for case in cases:
            if is_dos_path(case.program):
                continue
            source = os.path.realpath(find_program(build_dir, case.program))
            if source in programs:
                continue
            name = os.path.basename(source).upper()
            taken = set(programs.values()) | {"CASERUN.EXE", "SCREEN.EXE"}
            if not is_dos_name(name) or name in taken:
                name = "P%d.EXE" % len(programs)
            programs[source] = name
            shutil.copy(source, os.path.join(root, "BIN", name))

        lines = ["@echo off"]
        befores = []
        for n, case in enumerate(cases, 1):
            folder = os.path.join(root, "C%04d" % n)
            os.makedirs(folder)
            if case.folder is not None:
                shutil.copytree(case.folder, folder, dirs_exist_ok=True, symlinks=False)
            write_files(folder, case.files)
            befores.append(read_folder(folder))
            tail = case.tail if isinstance(case.tail, bytes) else case.tail.encode("latin-1")
            if len(tail) > MOST_TAIL_BYTES or b"\r" in tail:
                raise SessionError("case %d: a tail DOS cannot hand over: %r" % (n, tail))
            with open(os.path.join(root, "OUT", "%d.TL" % n), "wb") as f:
                f.write(tail)
            if is_dos_path(case.program):
                program = case.program
            else:
                program = "C:\\BIN\\" + programs[os.path.realpath(find_program(build_dir, case.program))]
            if case.drive_a is not None:
                with open(os.path.join(root, "OUT", "%d.IMG" % n), "wb") as f:
                    f.write(case.drive_a)
                lines.append("imgmount a C:\\OUT\\%d.IMG -t floppy > NUL" % n)
            s = case.screen
            lines.append("cd \\C%04d" % n)
            lines.append("C:\\BIN\\SCREEN.EXE SET %02X %d %d" % (s.attribute, s.row, s.column))
            run = "C:\\BIN\\CASERUN.EXE C:\\OUT\\%d.TL C:\\OUT\\%d.RES %s" % (n, n, program)
            if case.break_at_write:
                run += " BREAK %d" % case.break_at_write
            if case.fail:
                run += " FAIL %X %d %d" % tuple(case.fail)
            if case.device_error:
                run += " DEVICE %X %d %d" % tuple(case.device_error)
            if case.dos_version:
                run += " VERSION %d %d" % tuple(case.dos_version)
            if case.leave_kib is not None:
                run += " LEAVE %d" % case.leave_kib
            if case.free_handles is not None:
                run += " HANDLES %d" % case.free_handles
            if case.short_write:
                run += " SHORT %X %d" % tuple(case.short_write)
            if case.log_kib:
                run += " LOG C:\\OUT\\%d.LOG %d" % (n, case.log_kib)
                if case.log_bytes:
                    run += " BYTES"
            if case.stdout:
                run += " > C:\\OUT\\%d.OUT" % n
            lines.append(run)
            lines.append("C:\\BIN\\SCREEN.EXE DUMP C:\\OUT\\%d.SCR" % n)
            if case.drive_a is not None:
                lines.append("imgmount -u a > NUL")
        lines.append("cd \\")
        with open(os.path.join(root, "RUN.BAT"), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("ascii"))

        config = os.path.join(work, "dosbox.conf")
        with open(config, "w") as f:
            f.write(CONFIG.format(machine=cases[0].machine, root=root))
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=work)
        if timeout is None:
            timeout = SESSION_START_SECONDS + SECONDS_PER_CASE * len(cases)
        start = time.monotonic()
        with open(os.path.join(work, "dosbox.log"), "wb") as log:
            process = subprocess.Popen([dosbox, "-conf", config], env=env, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
            timed_out = False
            try:
                process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                timed_out = True
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        seconds = time.monotonic() - start
        if not timed_out and process.returncode != 0:
            with open(os.path.join(work, "dosbox.log"), "rb") as f:
                raise SessionError("dosbox ended with status %d:\n%s" % (
                    process.returncode, f.read().decode("latin-1")[-2000:]))

        outcomes = []
        for n, case in enumerate(cases, 1):
            outcomes.append(collect(root, n, case, befores[n - 1], timed_out, timeout))
        return outcomes, seconds


def collect(root, n, case, before, timed_out, timeout):
    out = os.path.join(root, "OUT")
    folder = os.path.join(root, "C%04d" % n)
    files = dos_names(before, read_folder(folder))
    if case.folder is not None:
        shutil.rmtree(case.folder)
        os.makedirs(case.folder)
        write_files(case.folder, files)
    result_path = os.path.join(out, "%d.RES" % n)
    if not os.path.exists(result_path):
        why = "the session passed its %d s before this case ended" % timeout if timed_out else \
            "the case left no result"
        return Outcome(ran=False, files=files, note=why)
    with open(result_path, "rb") as f:
        result = f.read().decode("ascii").split()
    outcome = Outcome(ran=False, files=files)
    if result[0] == "ended":
        outcome.ran, outcome.status, outcome.kind = True, int(result[1]), int(result[2])
        outcome.vectors_kept = result[3] == "kept"
    else:
        outcome.not_run_error = int(result[1])
        outcome.note = "EXEC failed with DOS error %d" % outcome.not_run_error
    if case.stdout:
        with open(os.path.join(out, "%d.OUT" % n), "rb") as f:
            outcome.stdout = f.read()
    screen_path = os.path.join(out, "%d.SCR" % n)
    if os.path.exists(screen_path):
        with open(screen_path, "rb") as f:
            outcome.screen = parse_screen(f.read())
    if case.drive_a is not None:
        outcome.drive_a = read_image(os.path.join(out, "%d.IMG" % n))
    log_path = os.path.join(out, "%d.LOG" % n)
    if case.log_kib and os.path.exists(log_path):
        with open(log_path, "rb") as f:
            outcome.log = f.read()
    return outcome


def read_image(image):
    """The files of a FAT image, by their names in lower case."""
    with tempfile.TemporaryDirectory(prefix="dosbox-image-") as folder:
        subprocess.run(["mcopy", "-n", "-s", "-i", image, "::*", folder], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return {name.lower(): data for name, data in read_folder(folder).items()}


def run_cases(build_dir, cases, dosbox="dosbox", timings=None, timeout=None, sessions=1):
    """Runs every case, in DOSBox sessions of one machine each; yields the
    outcomes in the cases' order. `sessions` (at least 1) is how many
    sessions may run at once: the cases of each machine are split into that
    many sessions of consecutive cases. `timings`, when a list, receives
    (machine, number of cases, seconds) for each session. `timeout` bounds
    each session in seconds (by default SESSION_START_SECONDS and
    SECONDS_PER_CASE for each case)."""
    outcomes = [None] * len(cases)
    machines = []
    for case in cases:
        if case.machine not in machines:
            machines.append(case.machine)
    batches = []
    for machine in machines:
        indices = [i for i, case in enumerate(cases) if case.machine == machine]
        size = -(-len(indices) // max(1, sessions))
        batches += [(machine, indices[at:at + size]) for at in range(0, len(indices), size)]

    def run(batch):
        machine, indices = batch
        results, seconds = run_session(build_dir, [cases[i] for i in indices], dosbox, timeout)
        return machine, indices, results, seconds

    if sessions > 1 and len(batches) > 1:
        with concurrent.futures.ThreadPoolExecutor(max_workers=sessions) as pool:
            done = list(pool.map(run, batches))
    else:
        done = [run(batch) for batch in batches]
    for machine, indices, results, seconds in done:
        for i, result in zip(indices, results):
            outcomes[i] = result
        if timings is not None:
            timings.append((machine, len(indices), seconds))
    return outcomes


def write_raw(folder, outcomes):
    """Each outcome n (from 1) as plain files in `folder`: n.end holds
    "ended STATUS KIND" or "not-run ERROR" or "lost WHY"; n.out the bytes of
    standard output (when captured); n.screen the screen as SCREEN.EXE dumps
    it (a line "mode M columns C rows R cursor ROW COLUMN" and CR LF, then
    the character and attribute of each cell)."""
    os.makedirs(folder, exist_ok=True)
    for n, o in enumerate(outcomes, 1):
        if o.ran:
            end = "ended %d %d" % (o.status, o.kind)
        elif o.not_run_error is not None:
            end = "not-run %d" % o.not_run_error
        else:
            end = "lost " + o.note
        with open(os.path.join(folder, "%d.end" % n), "w") as f:
            f.write(end + "\n")
        if o.stdout is not None:
            with open(os.path.join(folder, "%d.out" % n), "wb") as f:
                f.write(o.stdout)
        if o.screen is not None:
            with open(os.path.join(folder, "%d.screen" % n), "wb") as f:
                f.write(b"mode %d columns %d rows %d cursor %d %d\r\n" % (
                    o.screen.mode, o.screen.columns, o.screen.rows, *o.screen.cursor))
                f.write(bytes(b for cell in o.screen.cells for b in cell))
        if o.log is not None:
            with open(os.path.join(folder, "%d.log" % n), "wb") as f:
                f.write(o.log)


def main(argv):
    """BUILD_DIR CASES.json OUTCOMES.json [--raw DIR] [--sessions N]: each case an object with
    "program", "tail", "files" ({name: base64}), "folder", "stdout",
    "screen" ({"attribute", "row", "column"}), "machine",
    "break_at_write", "fail", "device_error" and "dos_version" (lists),
    "leave_kib", "free_handles", "short_write" (a list), "log_kib" and
    "log_bytes", all but "program" optional; each outcome an object
    with "ran", "status", "kind", "vectors_kept", "not_run_error", "stdout"
    (base64 or null), "screen" ({"mode", "columns", "rows", "cursor",
    "cells": base64 of character and attribute pairs}), "files" ({name:
    base64}) and "note". With --raw, the outcomes
    also as plain files in DIR (write_raw); a case's "folder" receives its
    files afterwards. With --sessions, up to N sessions run at once."""
    raw = None
    sessions = 1
    if len(argv) >= 6 and argv[-2] == "--sessions":
        sessions = int(argv[-1])
        argv = argv[:-2]
    if len(argv) == 6 and argv[4] == "--raw":
        raw = argv[5]
        argv = argv[:4]
    if len(argv) != 4:
        print(main.__doc__, file=sys.stderr)
        return 2
    with open(argv[2]) as f:
        entries = json.load(f)
    cases = []
    for entry in entries:
        cases.append(Case(program=entry["program"],
                          tail=entry.get("tail", "").encode("latin-1"),
                          files={k: base64.b64decode(v) for k, v in entry.get("files", {}).items()},
                          folder=entry.get("folder"),
                          stdout=entry.get("stdout", True),
                          screen=Screen(**entry.get("screen", {})),
                          machine=entry.get("machine", DEFAULT_MACHINE),
                          break_at_write=entry.get("break_at_write"),
                          fail=entry.get("fail"), device_error=entry.get("device_error"),
                          dos_version=entry.get("dos_version"),
                          leave_kib=entry.get("leave_kib"), free_handles=entry.get("free_handles"),
                          short_write=entry.get("short_write"), log_kib=entry.get("log_kib"),
                          log_bytes=entry.get("log_bytes", False)))
    outcomes = run_cases(argv[1], cases, sessions=sessions)
    if raw is not None:
        write_raw(raw, outcomes)

    def b64(data):
        return None if data is None else base64.b64encode(data).decode("ascii")

    with open(argv[3], "w") as f:
        json.dump([{
            "ran": o.ran, "status": o.status, "kind": o.kind, "vectors_kept": o.vectors_kept,
            "not_run_error": o.not_run_error,
            "stdout": b64(o.stdout),
            "screen": None if o.screen is None else {
                "mode": o.screen.mode, "columns": o.screen.columns, "rows": o.screen.rows,
                "cursor": list(o.screen.cursor),
                "cells": b64(bytes(b for cell in o.screen.cells for b in cell))},
            "files": {k: b64(v) for k, v in o.files.items()},
            "note": o.note,
        } for o in outcomes], f)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
