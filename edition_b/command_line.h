// Edition B's command line: the command tail split on control characters and
// blanks, then checked in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "job/run_state.h"

namespace haldup::edition_b {

// Names are held as strings of up to 255 characters, so no argument overruns
// its field; every file operation uses at most the first 79 characters.
inline constexpr size_t kNameString = 255;
inline constexpr size_t kFileNameLength = 79;

using job::RunState;

// The arguments: the maximal runs of characters whose code is above 32; every
// character of code 32 or less separates. There is no quoting. The views are
// into `tail`.
std::vector<std::string_view> SplitCommandTail(std::string_view tail);

// Splits the tail and checks it: three arguments, an operation text of two
// characters, "/" or "*", a pass count 1 to 9 (the second character's digit
// value, 0 for a non-digit), non-empty names. Yields the run state with the temp
// name set, or nothing when the usage screen is due.
std::optional<RunState> ParseCommandLine(std::string_view tail);

// A name as the file operations use it: its first 79 characters.
std::string FileName(std::string_view name);

}  // namespace haldup::edition_b
