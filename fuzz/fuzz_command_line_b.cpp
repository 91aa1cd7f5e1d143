// Edition B's command line on any tail: the split yields the maximal runs of
// characters above code 32, and an accepted line yields a run state the
// pipeline can use: names of at most 255 characters, of which the file
// operations use at most 79.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "edition_b/command_line.h"
#include "fuzz/model.h"
#include "job/names.h"

using namespace haldup::edition_b;
using haldup::job::kDoubling;
using haldup::job::kHalving;

namespace {

// The split as the model sees it: every argument a run of codes above 32, and
// together they hold exactly the tail's characters above 32.
HALDUP_MODEL void CheckSplit(const std::string& tail, const std::vector<std::string_view>& args) {
  std::string joined, kept;
  for (std::string_view arg : args) {
    if (arg.empty()) std::abort();
    for (char c : arg) {
      if (static_cast<unsigned char>(c) <= 32) std::abort();
    }
    joined += arg;
  }
  for (char c : tail) {
    if (static_cast<unsigned char>(c) > 32) kept.push_back(c);
  }
  if (joined != kept) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string tail(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> args(tail.size() / 2 + 1);  // room for every argument
  args.resize(SplitCommandTail(tail, args));
  CheckSplit(tail, args);

  std::optional<RunState> state = ParseCommandLine(tail);
  if (!state) return 0;
  if (args.size() != 3 || state->operation_text != args[0] || state->operation_text.size() != 2) std::abort();
  if (state->operation_character != kHalving && state->operation_character != kDoubling) std::abort();
  if (state->pass_count < 1 || state->pass_count > 9) std::abort();
  // Names are strings of 255 characters: a longer argument keeps what fits.
  if (state->source_name != args[1].substr(0, kNameString) || state->target_name != args[2].substr(0, kNameString)) {
    std::abort();
  }
  const std::string target(state->target_name.view());
  if (state->temp_name != (target.substr(0, target.find('.')) + ".tmp").substr(0, kNameString)) std::abort();
  for (const RunState::Field* name : {&state->source_name, &state->target_name, &state->temp_name}) {
    if (FileName(*name).size() > kFileNameLength || FileName(*name) != name->view().substr(0, kFileNameLength)) {
      std::abort();
    }
  }
  return 0;
}
