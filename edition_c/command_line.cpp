#include "edition_c/command_line.h"

#include "edition_c/locations.h"
#include "edition_c/texts.h"

namespace haldup::edition_c {
namespace {

using c_runtime::Strings;

constexpr std::string_view kBlank = " ";
// The first blank must follow the two characters of the operation text.
constexpr int kFirstBlankPosition = 3;

}  // namespace

std::optional<RunState> ReadCommandLine(c_runtime::Runtime& rt) {
  Strings& s = rt.strings;
  ByteString line = rt.CommandTail(loc::kCommandTail);
  if (line.empty()) return std::nullopt;
  if (Strings::Search(1, line, kBlank, loc::kFirstBlank) != kFirstBlankPosition) {
    return std::nullopt;
  }
  RunState state;
  state.operation_text = s.Left(line, 2, loc::kOperationText);
  ByteString rest = s.Middle(line, kFirstBlankPosition + 1, loc::kRest);
  const int16_t blank = Strings::Search(1, rest, kBlank, loc::kSecondBlank);
  if (blank == 0 || blank == 1 || blank == rest.length()) return std::nullopt;
  state.source_name = s.Left(rest, blank - 1, loc::kSourceName);
  state.target_name = s.Middle(rest, blank + 1, loc::kTargetName);

  ByteString count = s.Middle(state.operation_text, 2, 1, loc::kPassCountCharacter);
  state.pass_count = c_runtime::Store(Strings::NumberParse(count), loc::kPassCount);
  if (state.pass_count == 0) return std::nullopt;
  state.operation_character = s.Left(state.operation_text, 1, loc::kOperationCharacter);
  if (Strings::Compare(state.operation_character, std::string_view(&kHalving, 1)) != 0 &&
      Strings::Compare(state.operation_character, std::string_view(&kDoubling, 1)) != 0) {
    return std::nullopt;
  }
  state.temp_name = TempName(rt, state.target_name);
  return state;
}

ByteString TempName(c_runtime::Runtime& rt, const ByteString& target_name) {
  const int16_t point = Strings::Search(1, target_name, ".", loc::kTempPoint);
  if (point == 0) return rt.strings.Concat(target_name, ".tmp", loc::kTempName);
  ByteString stem = rt.strings.Left(target_name, point - 1, loc::kTempStem);
  return rt.strings.Concat(stem, ".tmp", loc::kTempName);
}

bool NamesCollide(c_runtime::Runtime& rt, const RunState& state) {
  dos::Files& files = rt.dos_files;
  const std::string source(state.source_name.view());
  const std::string target(state.target_name.view());
  const std::string temp(state.temp_name.view());
  return files.SameFile(source, target) || files.SameFile(source, temp) ||
         files.SameFile(target, temp);
}

void ShowUsageScreen(c_runtime::Runtime& rt) {
  rt.console.Tab(kUsageNameColumn, loc::kUsageTab);
  for (std::string_view line : kUsageScreen) {
    rt.console.TextWrite(line);
    rt.console.LineBreak();
  }
}

}  // namespace haldup::edition_c
