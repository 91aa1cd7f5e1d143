// Edition A's command line on any argument list (the input split at zero
// bytes): an accepted line always yields a run state the pipeline can use.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "edition_a/command_line.h"
#include "job/names.h"

using namespace haldup::edition_a;
using haldup::job::kDoubling;
using haldup::job::kHalving;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  const std::vector<std::string_view> views(args.begin(), args.end());
  std::optional<RunState> state = ParseCommandLine(views);
  if (!state) return 0;
  if (args.size() != 3 || state->operation_text.size() != 2) std::abort();
  if (state->operation_character != kHalving && state->operation_character != kDoubling) std::abort();
  if (state->pass_count < 1 || state->pass_count > 9) std::abort();
  if (state->source_name.empty() || state->target_name.empty()) std::abort();
  for (const RunState::Field* name : {&state->operation_text, &state->source_name, &state->target_name, &state->temp_name}) {
    if (name->size() > kLongestName) std::abort();
  }
  if (state->source_name != args[1] || state->target_name != args[2]) std::abort();
  // The temp name, worked out here one character at a time and not by the
  // function the program calls: the target up to its first ".", then ".tmp".
  std::string temp;
  for (char c : state->target_name.view()) {
    if (c == '.') break;
    temp.push_back(c);
  }
  temp += ".tmp";
  if (state->temp_name != temp) std::abort();
  return 0;
}
