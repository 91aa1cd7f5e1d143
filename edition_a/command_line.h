// Edition A's command line: `?n source target`, checked in order.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "edition_a/run_state.h"
#include "job/text_field.h"

namespace haldup::edition_a {

// Checks the arguments (argv[1..]) in order: three of them, none longer than 79
// characters, an operation text of two characters, "/" or "*", a pass count 1 to
// 9, non-empty names, and a temp name (job::TempName) of at most 79 characters. Yields the run
// state with the temp name set, or nothing when the usage screen is due.
std::optional<RunState> ParseCommandLine(std::span<const std::string_view> args);

// The usage screen: its seven lines, each after a blank and ending in CR LF,
// the name line's name in backquotes.
using UsageScreenText = job::TextField<512>;
UsageScreenText UsageScreen();

}  // namespace haldup::edition_a
