"""The bash completion, in an interactive bash on a pseudo-terminal as a user
types: the operation begun as *3, \\*3, '*3 or "*3, then Tab, completes to a
word the program gets as *3 (and /3 to /3); Tab twice lists the operations as
the words the program takes (/1, not 1); then Tab on the next words offers the
BMP files whose names the edition can take (none with a blank for edition B,
nor for edition C's source). haldup-fit and haldup-unfit complete their
options, the operation, image files of the common kinds and the BMP or PNG
named next. The programs are shell functions here that show
their arguments, so what each gets is seen exactly.

Each step waits for an event, never for a time: bash has started reading the
line when its prompt follows the setup's last output; the keys typed, the
completions and the listings are done when a key bound to print the line
(Ctrl-X Ctrl-L) has printed it; the command has run when it prints its end.

Usage: completion_test.py COMPLETION_FILE PROGRAM...
(the completion file the build made, and the program of each edition)
Exit status 0: all passed; 1: a failure; 77: bash is missing.
"""

import os
import pty
import re
import select
import shutil
import signal
import sys
import tempfile
import time

COMPLETION = sys.argv[1]
BASH = shutil.which("bash", path="/bin:/usr/bin")
PROGRAMS = ["haldup"] + sys.argv[2:] + ["haldup-fit", "haldup-unfit"]
# Markers that only the commands' output holds, never the echo of what is typed.
READY = b"READY-42\r\n$ "
LINE = re.compile(rb"LINE<(.*)>\r\n", re.S)
END = b"END-2\r\n"
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def read_until(fd, done, timeout=120.0):
    """What the terminal shows until done(data) holds (or the time is up, or
    bash has gone: a failure then shows in what was read)."""
    data = b""
    end = time.monotonic() + timeout
    while not done(data) and time.monotonic() < end:
        ready, _, _ = select.select([fd], [], [], 0.1)
        if ready:
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
    return data


def listing(shown):
    """The offers that readline listed while the keys were typed: the rows
    after the first line (the typed line), except the prompt redrawn after
    each listing; its columns stand two blanks or more apart."""
    rows = shown.decode(errors="replace").replace("\a", "").split("\r\n")[1:]
    return sorted(entry for row in rows if not row.startswith("$ ")
                  for entry in re.split(r" {2,}", row.strip()) if entry)


def typed(keys, work, bindir):
    """(the arguments the program gets, the offers listed) when `keys` (Tab
    included) and Enter are typed at an interactive bash with the completion
    loaded and bindir first on PATH."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.environ.update(TERM="dumb", PS1="$ ", PS2="> ", INPUTRC="/dev/null", HOME=work,
                          COLUMNS="80", PATH=bindir + ":/usr/bin:/bin")
        os.execv(BASH, [BASH, "--norc", "--noprofile", "-i"])
    try:
        setup = f". {COMPLETION}\n"
        for program in PROGRAMS:
            setup += f"{program}() {{ printf 'GOT<%s>\\n' \"$@\"; echo END-$((1 + 1)); }}\n"
        setup += ("bind -x '\"\\C-x\\C-l\": printf \"LINE<%s>\\n\" \"$READLINE_LINE\"'\n"
                  "echo READY-$((6 * 7))\n")
        os.write(fd, setup.encode())
        read_until(fd, lambda data: READY in data)
        os.write(fd, keys.encode() + b"\x18\x0c")
        shown = read_until(fd, LINE.search)
        os.write(fd, b"\n")
        out = read_until(fd, lambda data: END in data)
    finally:
        # A word left open (an unclosed quote) keeps bash reading: it is ended.
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
    if not LINE.search(shown):
        return None, []
    text = out.decode(errors="replace").replace("\r", "")
    got = [line[4:-1] for line in text.splitlines() if line.startswith("GOT<") and line.endswith(">")]
    return got, listing(shown[:LINE.search(shown).start()])


HALVE = [f"/{n}" for n in range(1, 10)]
DOUBLE = [f"*{n}" for n in range(1, 10)]
# Keys typed (Tab as \t), the arguments the program gets, and what a double
# Tab lists (None: nothing listed).
CASES = [
    ("haldup-a *3\t", ["*3"], None),
    ("haldup-a \\*3\t", ["*3"], None),
    ("haldup-a '*3\t", ["*3"], None),
    ('haldup-a "*3\t', ["*3"], None),
    ("haldup /3\t", ["/3"], None),
    ("haldup-b '/3\t", ["/3"], None),
    ("haldup-a '*3\tph\t", ["*3", "photo.bmp"], None),
    # The listings show the words the program takes, which a Tab also completes.
    ("haldup-a /\t\t3", ["/3"], HALVE),
    ('haldup-c "/\t\t4\t', ["/4"], HALVE),
    # A bare * is quoted by the first Tab (to \*): the third one lists.
    ("haldup-a *\t\t\t2", ["*2"], DOUBLE),
    ("haldup-b '*\t\t5\t", ["*5"], DOUBLE),
    ("haldup \t\t/5", ["/5"], sorted(HALVE + DOUBLE)),
    # Names with a blank: taken by edition A, and by edition C as the target.
    ("haldup-a /1 \t\t", ["/1"], ["my pic.bmp", "old pics/", "photo.bmp", "small.bmp"]),
    ("haldup-a /1 my\t", ["/1", "my pic.bmp"], None),
    ("haldup-b /1 \t\t", ["/1"], ["photo.bmp", "small.bmp"]),
    ("haldup-b /1 photo.bmp \t\t", ["/1", "photo.bmp"], ["photo.bmp", "small.bmp"]),
    ("haldup-b /1 my\t", ["/1", "my"], None),
    ("haldup-c /1 \t\t", ["/1"], ["photo.bmp", "small.bmp"]),
    ("haldup-c /1 photo.bmp \t\t", ["/1", "photo.bmp"],
     ["my pic.bmp", "old pics/", "photo.bmp", "small.bmp"]),
    ("haldup-c /1 photo.bmp my\t", ["/1", "photo.bmp", "my pic.bmp"], None),
    # haldup leads to edition B here (a link on PATH, as update-alternatives
    # makes it).
    ("haldup /1 \t\t", ["/1"], ["photo.bmp", "small.bmp"]),
    # haldup-fit and haldup-unfit: their options, --edition's letters, the
    # operation, an image of a common kind (not a text), then a BMP or a PNG.
    ("haldup-fit --col\t", ["--colour"], None),
    ("haldup-fit --ed\tal\t", ["--edition", "all"], None),
    ("haldup-fit \t\t/5", ["/5"], sorted(HALVE + DOUBLE)),
    ("haldup-fit --pad --edition c \\*2\tsc\tph\t",
     ["--pad", "--edition", "c", "*2", "scan.JPG", "photo.bmp"], None),
    ("haldup-fit /1 \t\t", ["/1"],
     ["half.png", "my pic.bmp", "old pics/", "photo.bmp", "scan.JPG", "small.bmp"]),
    ("haldup-fit /1 no\t", ["/1", "no"], None),
    ("haldup-unfit --c\t8x8 ph\tha\t", ["--cut", "8x8", "photo.bmp", "half.png"], None),
]


def main():
    if BASH is None:
        print("skipped: bash is missing")
        return 77
    with tempfile.TemporaryDirectory() as root:
        work, bindir = os.path.join(root, "work"), os.path.join(root, "bin")
        os.mkdir(work)
        for name in ("photo.bmp", "small.bmp", "my pic.bmp", "notes.txt", "scan.JPG", "half.png"):
            open(os.path.join(work, name), "w").close()
        os.mkdir(os.path.join(work, "old pics"))
        os.mkdir(bindir)
        program = os.path.join(bindir, "haldup-b")
        open(program, "w").close()
        os.chmod(program, 0o755)
        os.symlink("haldup-b", os.path.join(bindir, "haldup"))
        for keys, want, listed in CASES:
            got, shown = typed(keys, work, bindir)
            if got is None:
                fail(f"typed {keys!r} (Tab as \\t): the line was never printed")
                continue
            if got != want:
                fail(f"typed {keys!r} (Tab as \\t): the program gets {got}, not {want}")
            if shown != (listed or []):
                fail(f"typed {keys!r} (Tab as \\t): the listing shows {shown}, not {listed or []}")
    print(f"{len(CASES)} completions typed on a pseudo-terminal")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
