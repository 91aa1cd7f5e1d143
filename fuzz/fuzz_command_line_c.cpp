// Edition C's command tail on any text, against the splitting rule written out
// plainly: the operation text is the two characters before the first blank,
// which must be the third character; the source name runs to the next blank,
// which may be neither the first nor the last character of the rest; the
// target name is all the rest; the pass count is a digit 1 to 9; the operation
// character "/" or "*". The temp name is the target name up to its first "."
// with ".tmp".
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "edition_c/command_line.h"
#include "edition_c/runtime/string_space.h"
#include "edition_c/runtime/strings.h"

using namespace haldup;

namespace {

struct Split {
  std::string source, target;
};

std::optional<Split> Model(const std::string& line) {
  if (line.empty()) return std::nullopt;
  if (line.find(' ') != 2) return std::nullopt;
  const std::string rest = line.substr(3);
  const size_t blank = rest.find(' ');
  if (blank == std::string::npos || blank == 0 || blank == rest.size() - 1) return std::nullopt;
  if (line[1] < '1' || line[1] > '9') return std::nullopt;
  if (line[0] != '/' && line[0] != '*') return std::nullopt;
  return Split{rest.substr(0, blank), rest.substr(blank + 1)};
}

// The bytes of a string of the space, through its accessor.
std::string TextOf(const c_runtime::ByteString& s) {
  std::string text(static_cast<size_t>(s.length()), '\0');
  s.CopyOut(0, s.length(), text.data());
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Tails longer than a string holds end in error 15 before the split.
  if (size > 1000) return 0;
  const std::string tail(reinterpret_cast<const char*>(data), size);
  // The strings of a run alone: the command line takes nothing else (no file,
  // no console), and a whole run-time's file buffers would cost each input
  // more than its parse.
  c_runtime::StringSpace space;
  c_runtime::Strings strings(space);
  std::optional<Split> expected = Model(tail);
  std::optional<edition_c::RunState> state;
  c_runtime::TakeRunError();
  state = edition_c::ReadCommandLine(strings, strings.Text(tail, c_runtime::At{1}));
  if (c_runtime::TakeRunError()) std::abort();  // a short tail never fails
  if (state.has_value() != expected.has_value()) std::abort();
  if (!state) return 0;
  if (TextOf(state->source_name) != expected->source || TextOf(state->target_name) != expected->target) std::abort();
  const std::string& target = expected->target;
  if (TextOf(state->temp_name) != target.substr(0, target.find('.')) + ".tmp") std::abort();
  if (state->pass_count != static_cast<float>(tail[1] - '0')) std::abort();
  return 0;
}
