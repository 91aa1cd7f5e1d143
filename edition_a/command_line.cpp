#include "edition_a/command_line.h"

namespace haldup::edition_a {

std::string TempName(std::string_view target_name) {
  return std::string(target_name.substr(0, target_name.find('.'))) + ".tmp";
}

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
  if (state.operation_text.size() != 2) return std::nullopt;
  state.operation_character = state.operation_text[0];
  state.pass_count = static_cast<int16_t>(static_cast<unsigned char>(state.operation_text[1]) - '0');
  if (state.operation_character != kHalving && state.operation_character != kDoubling) {
    return std::nullopt;
  }
  if (state.pass_count < 1 || state.pass_count > 9) return std::nullopt;
  if (state.source_name.empty() || state.target_name.empty()) return std::nullopt;
  state.temp_name = TempName(state.target_name);
  if (state.temp_name.size() > kLongestName) return std::nullopt;
  return state;
}

std::string_view UsageScreen() {
  return " `HALDUP.EXE`\r\n"
         " (edition A, version 0.1.0)\r\n"
         " usage: >haldup.exe ?n sourcename.bmp targetname.bmp\r\n"
         " char `?` is:\r\n"
         "       / -compression in 2 times (till 4 points)\r\n"
         "       * -stretching  in 2 times\r\n"
         " n -number of transformations (1 to 9)\r\n";
}

}  // namespace haldup::edition_a
