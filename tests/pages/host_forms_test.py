#!/usr/bin/env python3
"""Each host's form of the manual pages (cmake/man-for-host.awk) reads as
whole text, the DOS form above all, which the DOS package carries as plain
text and which no other check reads:

- a passage that the page words for POSIX and for Windows in turn has words
  for DOS too (a block for dos, or for windows dos; an empty one where DOS
  has nothing to say), so the DOS text never loses the words in between;
- every host's form goes through mandoc with no warning (a tag of .TP with
  nothing after it, a paragraph left empty);
- in the DOS form no sentence goes on in lower case after a full stop, as
  text does where a passage fell out (the names of the programs, of netpbm
  and of file(1) start sentences in lower case and are let through), and no
  words name what only POSIX hosts or Windows have.

Usage: host_forms_test.py SOURCE_DIR PAGE.1 ...
Exit status 0: every form reads whole; 1: not (each fault is named); 77:
mandoc or awk is not installed (tools/install-test-deps.sh)."""

import os
import re
import shutil
import subprocess
import sys

HOSTS = ("linux", "windows", "dos")
MARK = re.compile(r'^\.\\" host ((?:[a-z]+ ?)+)$')
# After a sentence's end (mandoc sets two blanks there): a capital, a digit,
# a quotation mark or a bracket; or a lower-case name that a sentence may
# start with, then the sentence's next word.
SENTENCE_END = re.compile(r"[.!?][)\"]?  +(\S+(?: \S)?)")
SENTENCE_START = re.compile(r"[A-Z0-9\"(]|(?:haldup[\w-]*(?:\(1\))?|netpbm's|file) [a-z(]")
NOT_ON_DOS = [(word, re.compile(pattern)) for word, pattern in (
    ("CONOUT$", r"CONOUT\$"), ("/dev/", r"/dev/"), ("cmd.exe", r"cmd\.exe"), ("signal", r"\bsignal"),
    ("bind mount", r"bind mount"), ("0xC000013A", r"0xC000013A"), ("Windows", r"\bWindows\b"),
    ("terminal", r"\bterminal\b"), ("symbolic", r"\bsymbolic\b"), ("link", r"\blink"), ("umask", r"\bumask\b"),
    ("administrator", r"\badministrator"), ("\\\\.\\", r"\\\\\.\\"), ("console window", r"console window"),
    ("ulimit", r"\bulimit\b"), ("setsid", r"\bsetsid\b"))]

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def form(source, page, host):
    return subprocess.run(["awk", "-v", "host=" + host, "-f", os.path.join(source, "cmake", "man-for-host.awk"),
                           page], capture_output=True, text=True, check=True).stdout


def passages_without_dos(page):
    """The runs of host blocks between two `host all` marks that give text to
    both linux and windows and none to dos: (first line, hosts of each block)."""
    found, run = [], None
    for number, line in enumerate(open(page, encoding="utf-8"), 1):
        m = MARK.match(line.rstrip("\n"))
        if not m:
            continue
        hosts = m.group(1).split()
        if hosts == ["all"]:
            if run:
                named = {h for block in run[1] for h in block}
                if {"linux", "windows"} <= named and "dos" not in named:
                    found.append(run)
            run = None
        else:
            run = run or (number, [])
            run[1].append(hosts)
    return found


def rendered(text):
    """The form as plain text, each filled paragraph on one line."""
    out = subprocess.run(["mandoc", "-T", "ascii", "-O", "width=999"], input=text, capture_output=True,
                         text=True, check=True).stdout
    return re.sub(r".\x08", "", out)


def main(argv):
    source, pages = argv[1], argv[2:]
    if not (shutil.which("mandoc") and shutil.which("awk")):
        print("mandoc or awk is not installed: the pages' forms not read")
        return 77
    for page in pages:
        name = os.path.basename(page)
        for number, blocks in passages_without_dos(page):
            fail("%s:%d: a passage for %s with no words for dos" % (
                name, number, " then ".join(" ".join(b) for b in blocks)))
        for host in HOSTS:
            lint = subprocess.run(["mandoc", "-T", "lint", "-W", "warning"], input=form(source, page, host),
                                  capture_output=True, text=True)
            for warning in (lint.stdout + lint.stderr).splitlines():
                fail("%s, %s form: %s" % (name, host, warning))
        for line in rendered(form(source, page, "dos")).splitlines():
            for m in SENTENCE_END.finditer(line):
                if not SENTENCE_START.match(m.group(1)):
                    fail("%s, DOS form: a sentence goes on in lower case: ...%s" % (
                        name, line[max(0, m.start() - 50):m.end() + 30]))
            for word, pattern in NOT_ON_DOS:
                if pattern.search(line):
                    fail("%s, DOS form: '%s', which DOS has not: %s" % (name, word, line.strip()[:160]))
    print("%d pages in %d forms: %s" % (len(pages), len(HOSTS), "FAIL" if failures else "ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
