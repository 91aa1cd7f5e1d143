/*
 * Splits the command tail into arguments and turns exactly three of them into a run state, or into
 * nothing as soon as a check fails.
 */
#include "edition_b/command_line.h"

#include "job/names.h"

namespace haldup::edition_b {
namespace {

constexpr unsigned char kLastSeparator = 32;  // blank; every code up to it separates

// Without the cast, codes 128 to 255 would be negative where char is signed, and would separate.
bool Separates(char c) { return static_cast<unsigned char>(c) <= kLastSeparator; }

}  // namespace

size_t SplitCommandTail(TailPieces tail, std::span<std::string_view> args) {
  size_t count = 0;
  for (std::string_view piece : tail) {
    // Scanning restarts with each piece, so no argument spans two, while a piece "a b" still
    // yields two.
    size_t at = 0;
    while (true) {
      while (at < piece.size() && Separates(piece[at])) ++at;
      if (at == piece.size()) break;
      const size_t start = at;
      while (at < piece.size() && !Separates(piece[at])) ++at;
      // Arguments beyond the span are counted but not stored, so a fourth one makes the caller's
      // test for three fail.
      if (count < args.size()) args[count] = std::string_view(piece.data() + start, at - start);
      ++count;
    }
  }
  return count;
}

std::optional<RunState> ParseCommandLine(TailPieces tail) {
  // Exactly three arguments.
  std::string_view args[3];
  if (SplitCommandTail(tail, args) != 3) return std::nullopt;
  RunState state;
  // A string field of 255 characters keeps what fits.
  state.operation_text.Assign(args[0]);
  state.source_name.Assign(args[1]);
  state.target_name.Assign(args[2]);
  // Comes before the indexing below: a lone "/" has no second character.
  if (state.operation_text.size() != 2) return std::nullopt;
  const char digit = state.operation_text[1];
  state.pass_count = static_cast<int16_t>(digit >= '0' && digit <= '9' ? digit - '0' : 0);
  state.operation_character = state.operation_text[0];
  job::TempName(state.target_name, state.temp_name);  // cut to the field, as the names are
  if (!job::IsOperation(state.operation_character)) return std::nullopt;
  if (!job::IsPassCount(state.pass_count)) return std::nullopt;
  if (state.source_name.empty() || state.target_name.empty()) return std::nullopt;
  return state;
}

}  // namespace haldup::edition_b
