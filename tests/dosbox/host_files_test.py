#!/usr/bin/env python3
"""The DOS host's files (host/dos_files.cpp) in DOSBox, call by call through
HOSTFILE.EXE: each case gives the calls, the files before, the lines the
calls print and the files after, as the seam (host/files.h) promises them.

Usage: host_files_test.py BUILD_DIR (the DOS build)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dosbox_run import Case, run_cases  # noqa: E402

BUILD = None
FILES = {"in.bmp": b"0123456789", "old.txt": b"old", "sub/x.txt": b"x"}

# name, calls, lines printed, files afterwards (None: as before)
CASES = [
    ("reads, seeks and sizes; missing names",
     "o:in.bmp r:4 s:8 r:10 z r:1 x o:nope.txt o:\\nodir\\x.txt",
     ["open kNone", "read kNone 4 [0123]", "seek kNone 8", "read kNone 2 [89]", "size kNone 10",
      "read kNone 0 []", "close kNone", "open kNotFound", "open kNoFolder"],
     None),
    ("create, write, size keeps the position",
     "c:new.txt w:hello~there z w:! x c:old.txt x",
     ["create kNone", "write kNone 11", "size kNone 11", "write kNone 1", "close kNone",
      "create kNone", "close kNone"],
     dict(FILES, **{"new.txt": b"hello there!", "old.txt": b""})),
    ("open or create keeps what is there",
     "b:in.bmp r:3 x b:made.txt w:abc x",
     ["open-or-create kNone", "read kNone 3 [012]", "close kNone", "open-or-create kNone",
      "write kNone 3", "close kNone"],
     dict(FILES, **{"made.txt": b"abc"})),
    ("a directory is no file",
     "o:sub c:sub b:sub d:sub m:sub:sub2",
     ["open kAccessDenied", "create kAccessDenied", "open-or-create kAccessDenied",
      "remove kAccessDenied", "rename kAccessDenied"],
     None),
    ("truncate shortens, keeps the position, never lengthens",
     "o:in.bmp s:6 k:4 z w:ab x o:in.bmp k:20 z x",
     ["open kNone", "seek kNone 6", "truncate kNone", "size kNone 4", "write kNone 2", "close kNone",
      "open kNone", "truncate kInvalid", "size kNone 8", "close kNone"],
     dict(FILES, **{"in.bmp": b"0123\0\0ab"})),
    ("no disk space is reserved ahead",
     "o:in.bmp v:100 x",
     ["open kNone", "reserve kNotSupported", "close kNone"],
     None),
    ("remove",
     "d:nope.txt d:old.txt d:\\nodir\\x.txt d:NUL",
     ["remove kNotFound", "remove kNone", "remove kNoFolder", "remove kAccessDenied"],
     {"in.bmp": FILES["in.bmp"], "sub/x.txt": b"x"}),
    ("a rename never replaces",
     "m:in.bmp:old.txt m:nope.txt:z.txt m:\\nodir\\x:z.txt m:NUL:z.txt m:in.bmp:SUB\\MOVED.BMP",
     ["rename kExists", "rename kNotFound", "rename kNoFolder", "rename kAccessDenied", "rename kNone"],
     {"old.txt": b"old", "sub/x.txt": b"x", "sub/moved.bmp": FILES["in.bmp"]}),
    # (DOSBox answers "file not found" for a missing folder in a relative
    # name with '/', at 43h and at open alike: the DOS layer tells the folder
    # there, as it does on POSIX hosts.)
    ("stat: a missing folder on the way",
     "t:in.bmp t:sub t:nope.txt t:sub\\nope.txt t:\\nodir\\x.txt t:nodir\\x.txt t:NUL",
     ["stat kNone exists 1 directory 0 writable 1 special 0",
      "stat kNone exists 1 directory 1 writable 1 special 0",
      "stat kNone exists 0 directory 0 writable 0 special 0",
      "stat kNone exists 0 directory 0 writable 0 special 0",
      "stat kNoFolder exists 0 directory 0 writable 0 special 0",
      "stat kNoFolder exists 0 directory 0 writable 0 special 0",
      "stat kNone exists 1 directory 0 writable 1 special 1"],
     None),
    ("names as DOS compares them",
     "q:in.bmp:IN.BMP q:in.bmp:.\\in.bmp q:sub/x.txt:SUB\\X.TXT q:sub\\..\\in.bmp:in.bmp q:in.bmp:old.txt "
     "q:nope.txt:NOPE.TXT",
     ["same 1", "same 1", "same 1", "same 1", "same 0", "same 1"],
     None),
    ("files' identity", "i:in.bmp:./IN.BMP i:in.bmp:old.txt i:nope.txt:nope.txt",
     ["identity 1", "identity 0", "identity 0"], None),
    ("no links, no other runs, no handle",
     "l:in.bmp l:averyveryverylongname.txt u x w:x r:1",
     ["link kNone in.bmp", "link kNameTooLong", "lock kNone", "close kBadHandle", "write kBadHandle 0",
      "read kBadHandle 0"],
     None),
]

# Open or create where the open's answer is not what the disk holds: a file
# that another machine makes on a shared disk between the open and the create
# (here CASERUN's hook answers "file not found" for the open of a file that is
# there) is opened, never emptied; DOS before 3.0, which has no create of a
# new file only (the hook answers "invalid function" for 5Bh), gets the plain
# create.
HOOKED = [
    ("open or create: a file that appears after the open is opened, not emptied",
     "b:in.bmp r:3 x", dict(fail=(0x3D, 1, 2)),
     ["open-or-create kNone", "read kNone 3 [012]", "close kNone"], None),
    ("open or create without the create of a new file only",
     "b:made.txt w:abc x", dict(fail=(0x5B, 1, 1)),
     ["open-or-create kNone", "write kNone 3", "close kNone"], dict(FILES, **{"made.txt": b"abc"})),
]

# DOS's codes and the kinds the host gives them: each comes back as the same
# code through the DOS layer's table (tested in the Linux build,
# tests/host/dos_errors_test.cpp).
ERRORS = [(0, "kNone"), (2, "kNotFound"), (3, "kNoFolder"), (4, "kTooManyOpen"), (5, "kAccessDenied"),
          (6, "kBadHandle"), (8, "kNoMemory"), (15, "kNoFolder"), (17, "kNotSameDevice"), (18, "kNotFound"),
          (19, "kWriteProtected"), (20, "kUnknownUnit"), (21, "kNotReady"), (22, "kUnknownCommand"),
          (23, "kCrc"), (24, "kBadRequestLength"), (25, "kSeekError"), (26, "kUnknownMedium"),
          (27, "kSectorNotFound"), (28, "kOutOfPaper"), (29, "kWriteFault"), (30, "kReadFault"),
          (31, "kDeviceFailure"), (83, "kDeviceFailure"), (1, "kDeviceFailure")]


class HostFilesInDosBox(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cases = [Case("HOSTFILE.EXE", calls, files=FILES) for _, calls, _, _ in CASES]
        cases += [Case("HOSTFILE.EXE", calls, files=FILES, **hook) for _, calls, hook, _, _ in HOOKED]
        # The error table in tails DOS can hand over.
        cls.error_chunks = [ERRORS[i:i + 10] for i in range(0, len(ERRORS), 10)]
        for chunk in cls.error_chunks:
            cases.append(Case("HOSTFILE.EXE", " ".join("e:%d" % code for code, _ in chunk)))
        cls.outcomes = run_cases(BUILD, cases)

    def test_calls(self):
        cases = CASES + [(name, calls, lines, after) for name, calls, _, lines, after in HOOKED]
        for (name, calls, lines, after), o in zip(cases, self.outcomes):
            with self.subTest(name):
                self.assertTrue(o.ended_normally, o.note)
                self.assertEqual(o.status, 0, "an unreadable call in %r" % calls)
                self.assertEqual(o.stdout.decode("ascii").split("\r\n"), lines + [""])
                self.assertEqual(o.files, FILES if after is None else after)

    def test_error_table(self):
        for chunk, o in zip(self.error_chunks, self.outcomes[len(CASES) + len(HOOKED):]):
            self.assertEqual(o.stdout.decode("ascii").split("\r\n"),
                             ["error %d %s" % (code, kind) for code, kind in chunk] + [""])


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
