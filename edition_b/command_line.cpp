#include "edition_b/command_line.h"

#include "job/names.h"

namespace haldup::edition_b {
namespace {

constexpr unsigned char kLastSeparator = 32;  // blank; every code up to it separates

bool Separates(char c) { return static_cast<unsigned char>(c) <= kLastSeparator; }

// The next argument of `tail` from `at` on, `at` moved past it; empty when
// none is left.
std::string_view NextArgument(std::string_view tail, size_t& at) {
  while (at < tail.size() && Separates(tail[at])) ++at;
  const size_t start = at;
  while (at < tail.size() && !Separates(tail[at])) ++at;
  return tail.substr(start, at - start);
}

// A string field of 255 characters keeps what fits.
std::string Field(std::string_view text) { return std::string(text.substr(0, kNameString)); }

}  // namespace

std::vector<std::string_view> SplitCommandTail(std::string_view tail) {
  std::vector<std::string_view> args;
  size_t at = 0;
  for (std::string_view arg = NextArgument(tail, at); !arg.empty(); arg = NextArgument(tail, at)) {
    args.push_back(arg);
  }
  return args;
}

std::optional<RunState> ParseCommandLine(std::string_view tail) {
  // Exactly three arguments: the split stops at a fourth.
  std::string_view args[4];
  size_t at = 0;
  for (std::string_view& arg : args) arg = NextArgument(tail, at);
  if (args[2].empty() || !args[3].empty()) return std::nullopt;
  RunState state;
  state.operation_text = Field(args[0]);
  state.source_name = Field(args[1]);
  state.target_name = Field(args[2]);
  if (state.operation_text.size() != 2) return std::nullopt;
  const char digit = state.operation_text[1];
  state.pass_count = static_cast<int16_t>(digit >= '0' && digit <= '9' ? digit - '0' : 0);
  state.operation_character = state.operation_text[0];
  state.temp_name = Field(job::TempName(state.target_name));
  if (!job::IsOperation(state.operation_character)) return std::nullopt;
  if (!job::IsPassCount(state.pass_count)) return std::nullopt;
  if (state.source_name.empty() || state.target_name.empty()) return std::nullopt;
  return state;
}

std::string FileName(std::string_view name) { return std::string(name.substr(0, kFileNameLength)); }

}  // namespace haldup::edition_b
