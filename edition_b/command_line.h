// Edition B's command line: the command tail split on control characters and
// blanks, then checked in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "job/run_state.h"

namespace haldup::edition_b {

// Names are held as strings of up to 255 characters, so no argument overruns
// its field; every file operation uses at most the first 79 characters.
inline constexpr size_t kNameString = 255;
inline constexpr size_t kFileNameLength = 79;

using RunState = job::RunState<kNameString + 1>;

// A command tail, given in pieces: the tail is the pieces joined with one
// blank between them (as a POSIX host joins argv[1..] into the tail), so that
// every boundary between two pieces separates. One piece is the tail as it is.
using TailPieces = std::span<const std::string_view>;

// The arguments: the maximal runs of characters whose code is above 32; every
// character of code 32 or less separates. There is no quoting. Writes the
// first args.size() of them into `args` (views of the pieces) and yields how
// many the tail holds.
size_t SplitCommandTail(TailPieces tail, std::span<std::string_view> args);
inline size_t SplitCommandTail(std::string_view tail, std::span<std::string_view> args) {
  return SplitCommandTail(TailPieces(&tail, 1), args);
}

// Splits the tail and checks it: three arguments, an operation text of two
// characters, "/" or "*", a pass count 1 to 9 (the second character's digit
// value, 0 for a non-digit), non-empty names. Yields the run state with the temp
// name set, or nothing when the usage screen is due.
std::optional<RunState> ParseCommandLine(TailPieces tail);
inline std::optional<RunState> ParseCommandLine(std::string_view tail) {
  return ParseCommandLine(TailPieces(&tail, 1));
}

// A name as the file operations use it: its first 79 characters.
constexpr std::string_view FileName(std::string_view name) {
  return std::string_view(name.data(), name.size() < kFileNameLength ? name.size() : kFileNameLength);
}

}  // namespace haldup::edition_b
