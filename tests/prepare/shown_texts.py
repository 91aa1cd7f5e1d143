"""The two messages the editions show, and the one for a run without its
memory, as tests/support/texts.h writes them out for the C++ tests: read from
that file, so that every test takes them from one place."""

import os
import re


def _texts():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "texts.h")
    source = open(path, encoding="utf-8").read()
    found = dict(re.findall(r'^inline const std::string (k\w+) = "([^"\\]*)";$', source, re.M))
    for name in ("kDataErrorText", "kSizeText", "kNoMemoryText"):
        if name not in found:
            raise SystemExit(f"{path} no longer states {name} as a plain string")
    return found


_FOUND = _texts()
DATA_ERROR = _FOUND["kDataErrorText"]
SIZE = _FOUND["kSizeText"]
NO_MEMORY = _FOUND["kNoMemoryText"]
# The two messages of a scaling pass.
MESSAGES = (DATA_ERROR, SIZE)
