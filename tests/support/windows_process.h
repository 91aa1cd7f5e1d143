// Windows only: a child process started with a command line of the test's own
// making, for the programs that read the raw command tail.
#pragma once

#include <string>

#include "tests/support/process.h"

namespace haldup::testing {

// Runs `program` as RunProcess does, with the command line `program` (quoted
// when it must be) followed by `tail` exactly as given: RunCommandLine(p,
// " /2  a.bmp b.bmp") hands the program the tail " /2  a.bmp b.bmp".
ProcessResult RunCommandLine(const std::string& program, const std::string& tail, const std::string& cwd,
                             int timeout_ms = 20000);

}  // namespace haldup::testing
