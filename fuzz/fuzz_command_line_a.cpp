// Edition A's command line on any argument list (the input split at zero
// bytes): an accepted line always yields a run state the pipeline can use.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "edition_a/command_line.h"
#include "job/names.h"

using namespace haldup::edition_a;
using haldup::job::kDoubling;
using haldup::job::kHalving;
using haldup::job::TempName;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::optional<RunState> state = ParseCommandLine(args);
  if (!state) return 0;
  if (args.size() != 3 || state->operation_text.size() != 2) std::abort();
  if (state->operation_character != kHalving && state->operation_character != kDoubling) std::abort();
  if (state->pass_count < 1 || state->pass_count > 9) std::abort();
  if (state->source_name.empty() || state->target_name.empty()) std::abort();
  for (const std::string* name : {&state->operation_text, &state->source_name, &state->target_name, &state->temp_name}) {
    if (name->size() > kLongestName) std::abort();
  }
  if (state->temp_name != TempName(state->target_name)) std::abort();
  const std::string& temp = state->temp_name;
  if (temp.size() < 4 || temp.compare(temp.size() - 4, 4, ".tmp") != 0) std::abort();
  if (temp.substr(0, temp.size() - 4).find('.') != std::string::npos) std::abort();
  return 0;
}
