/*
 * Turns the arguments into a run state, giving up at the first check that fails, and builds the
 * usage screen that Run then shows. The texts are stored in their fields first and the operation
 * text is taken apart there. The temp name comes last, from a target name known not to be empty.
 */
#include "edition_a/command_line.h"

#include "job/names.h"
#include "job/texts.h"

namespace haldup::edition_a {

std::optional<RunState> ParseCommandLine(std::span<const std::string_view> args) {
  if (args.size() != 3) return std::nullopt;
  // The fields hold 79 characters; a longer argument is refused rather than
  // overrunning its field.
  RunState state;
  if (!state.operation_text.Assign(args[0]) || !state.source_name.Assign(args[1]) ||
      !state.target_name.Assign(args[2])) {
    return std::nullopt;
  }
  // Must precede the reads of characters 0 and 1 below.
  if (state.operation_text.size() != 2) return std::nullopt;
  state.operation_character = state.operation_text[0];
  // "/3" gives 3; a character below '0' gives a negative count, which IsPassCount must refuse.
  state.pass_count = static_cast<int16_t>(static_cast<unsigned char>(state.operation_text[1]) - '0');
  if (!job::IsOperation(state.operation_character)) return std::nullopt;
  if (!job::IsPassCount(state.pass_count)) return std::nullopt;
  if (state.source_name.empty() || state.target_name.empty()) return std::nullopt;
  // Nor may the temp name overrun its field.
  if (!job::TempName(state.target_name, state.temp_name)) return std::nullopt;
  return state;
}

UsageScreenText UsageScreen() {
  const std::array<std::string_view, 7> lines = job::UsageLines('A');
  UsageScreenText screen;
  for (size_t i = 0; i < lines.size(); ++i) {
    screen.Append(" ");
    if (i == 0) screen.Append("`");
    screen.Append(lines[i]);
    if (i == 0) screen.Append("`");
    screen.Append("\r\n");
  }
  return screen;
}

}  // namespace haldup::edition_a
