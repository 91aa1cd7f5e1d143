// The texts the editions show, written out once as a user reads them: every
// test takes them from here (the Python tests read this file, through
// tests/prepare/shown_texts.py, so each stays a plain string literal). Each
// edition lays the two messages out its own way (edition A on a fresh line
// after a blank, B and C at the cursor); the tests of each edition spell out
// that layout around the wording here, but for edition A's, which
// MessageLineOfA gives.
#pragma once

#include <string>
#include <vector>

#include "tests/support/editions.h"

namespace haldup::testing {

inline const std::string kDataErrorText = "Data error in source file";
inline const std::string kSizeText = "The inadmissible size, transformation it is impossible";
// What a run shows that cannot get the memory it needs.
inline const std::string kNoMemoryText = "Program too big to fit in memory";

// A message as edition A shows it: on a fresh line, after a blank, with a
// line end.
inline std::string MessageLineOfA(const std::string& message) { return "\r\n " + message + "\r\n"; }

// What edition B sends its terminal first: blinking off, the colours kept.
inline const std::string kBlinkOff = "\x1b[25m";

// The seven lines of an edition's usage screen, without line ends.
std::vector<std::string> UsageLines(Edition edition);
// The same lines, each followed by CR LF: what edition A writes to standard
// output and what edition B sends to its screen.
std::string UsageText(Edition edition);
// The same lines as a terminal's screen shows them (TerminalRun::Screen):
// joined by "\n", nothing after the last.
std::string UsageOnScreen(Edition edition);

}  // namespace haldup::testing
