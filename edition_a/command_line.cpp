/*
 * Turns the arguments into a run state through checks that give up at the first failure, and
 * builds the usage screen.
 */
#include "edition_a/command_line.h"

#include "job/names.h"
#include "job/texts.h"

namespace haldup::edition_a {

std::optional<RunState> ParseCommandLine(std::span<const std::string> args) {
  if (args.size() != 3) return std::nullopt;
  // The fields hold 79 characters; a longer argument is refused rather than
  // overrunning its field.
  for (const std::string& arg : args) {
    if (arg.size() > kLongestName) return std::nullopt;
  }
  RunState state;
  state.operation_text = args[0];
  state.source_name = args[1];
  state.target_name = args[2];
  // Exactly two characters, so both indexes below are in range.
  if (state.operation_text.size() != 2) return std::nullopt;
  state.operation_character = state.operation_text[0];
  // '3' gives 3 and 'A' gives 17; whatever is out of range is left to IsPassCount to refuse.
  state.pass_count = static_cast<int16_t>(static_cast<unsigned char>(state.operation_text[1]) - '0');
  if (!job::IsOperation(state.operation_character)) return std::nullopt;
  if (!job::IsPassCount(state.pass_count)) return std::nullopt;
  if (state.source_name.empty() || state.target_name.empty()) return std::nullopt;
  state.temp_name = job::TempName(state.target_name);
  // The loop above saw only the arguments, so this derived name needs its own length check.
  if (state.temp_name.size() > kLongestName) return std::nullopt;
  return state;
}

std::string UsageScreen() {
  std::array<std::string, 7> lines = job::UsageLines('A');
  lines[0] = "`" + lines[0] + "`";
  std::string screen;
  for (const std::string& line : lines) screen += " " + line + "\r\n";
  return screen;
}

}  // namespace haldup::edition_a
