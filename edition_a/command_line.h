// Edition A's command line: `?n source target`, checked in order.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "edition_a/run_state.h"

namespace haldup::edition_a {

// The temp name: the target name up to its first "." (the whole name when it has
// none) followed by ".tmp". The search covers the directory part too.
std::string TempName(std::string_view target_name);

// Checks the arguments (argv[1..]) in order: three of them, none longer than 79
// characters, an operation text of two characters, "/" or "*", a pass count 1 to
// 9, non-empty names, and a temp name of at most 79 characters. Yields the run
// state with the temp name set, or nothing when the usage screen is due.
std::optional<RunState> ParseCommandLine(std::span<const std::string> args);

// The seven lines of the usage screen, each ending in CR LF.
std::string_view UsageScreen();

}  // namespace haldup::edition_a
