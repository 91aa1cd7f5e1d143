// Runs haldup-c on a pseudo-terminal in a scratch folder, and reads what its
// screen shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace haldup::testing {

// Runs haldup-c with the arguments in dir on a terminal of 25 rows.
TerminalRun RunC(const TempDir& dir, const std::vector<std::string>& args, int cols = 80);

// The screen's rows up to the last one that is not empty.
std::vector<std::string> ShownRows(const TerminalRun& run);

// The failure report a run left on its last shown row: the error number, or -1
// when that row is no failure report.
int ReportedError(const TerminalRun& run);

}  // namespace haldup::testing
