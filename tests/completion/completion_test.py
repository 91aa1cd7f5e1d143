"""The bash completion, in an interactive bash on a pseudo-terminal as a user
types: the operation begun as *3, \\*3, '*3 or "*3, then Tab, completes to a
word the program gets as *3 (and /3 to /3); then Tab on the next word offers
the BMP files. The program is a shell function here that shows its
arguments, so what it gets is seen exactly.

Usage: completion_test.py SOURCE_DIR
Exit status 0: all passed; 1: a failure; 77: bash is missing.
"""

import os
import pty
import select
import shutil
import signal
import sys
import tempfile
import time

SOURCE = sys.argv[1]
BASH = shutil.which("bash", path="/bin:/usr/bin")
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def read_until(fd, marker, timeout=10.0):
    data = b""
    end = time.monotonic() + timeout
    while marker not in data and time.monotonic() < end:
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


def typed(keys, work):
    """What the shell function gets when `keys` (Tab included) and Enter are
    typed at an interactive bash with the completion loaded."""
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(work)
        os.environ.update(TERM="dumb", PS1="$ ", INPUTRC="/dev/null", HOME=work)
        os.execv(BASH, [BASH, "--norc", "--noprofile", "-i"])
    try:
        setup = (f". {os.path.join(SOURCE, 'completion', 'haldup')}\n"
                 "haldup-a() { printf 'GOT<%s>\\n' \"$@\"; }\n"
                 "haldup() { printf 'GOT<%s>\\n' \"$@\"; }\n"
                 "echo READY\n")
        os.write(fd, setup.encode())
        read_until(fd, b"READY\r\n")
        os.write(fd, keys.encode())
        time.sleep(0.3)  # readline completes at the Tab
        os.write(fd, b"\n")
        out = read_until(fd, b"GOT<", 10) + read_until(fd, b"$ ", 2)
    finally:
        # A word left open (an unclosed quote) keeps bash reading: it is ended.
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
    text = out.decode(errors="replace").replace("\r", "")
    return [line[4:-1] for line in text.splitlines() if line.startswith("GOT<") and line.endswith(">")]


def main():
    if BASH is None:
        print("skipped: bash is missing")
        return 77
    with tempfile.TemporaryDirectory() as work:
        for name in ("photo.bmp", "notes.txt"):
            open(os.path.join(work, name), "w").close()
        cases = [
            ("haldup-a *3\t", ["*3"]),
            ("haldup-a \\*3\t", ["*3"]),
            ("haldup-a '*3\t", ["*3"]),
            ('haldup-a "*3\t', ["*3"]),
            ("haldup /3\t", ["/3"]),
            ("haldup-a '*3\tph\t", ["*3", "photo.bmp"]),
        ]
        for keys, want in cases:
            got = typed(keys, work)
            if got != want:
                fail(f"typed {keys!r} (Tab as \\t): the program gets {got}, not {want}")
    print(f"{len(cases)} completions typed on a pseudo-terminal")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
