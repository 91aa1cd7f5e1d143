/*
 * Turns the command tail into a RunState, builds the temp name and shows the usage screen.
 * ReadCommandLine cuts the line at blank positions counted from 1 and calls TempNameString once
 * nothing is left to refuse. A failing string step is recorded under its loc number, so the caller
 * must check Failed() before using the result.
 */
#include "edition_c/command_line.h"

#include "edition_c/locations.h"
#include "edition_c/texts.h"
#include "job/names.h"
#include "job/texts.h"

namespace haldup::edition_c {
namespace {

using c_runtime::Strings;

constexpr std::string_view kBlank = " ";
// The first blank must follow the two characters of the operation text.
constexpr int kFirstBlankPosition = 3;

}  // namespace

std::optional<RunState> ReadCommandLine(Strings& s, const ByteString& line) {
  if (line.empty()) return std::nullopt;
  if (Strings::Search(1, line, kBlank, loc::kFirstBlank) != kFirstBlankPosition) {
    return std::nullopt;
  }
  RunState state;
  state.operation_text = s.Left(line, 2, loc::kOperationText);
  ByteString rest = s.Middle(line, kFirstBlankPosition + 1, loc::kRest);
  // For "/2 a.bmp b.bmp" the rest is "a.bmp b.bmp" and blank is 6: the source takes 5 characters,
  // the target starts at 7.
  const int16_t blank = Strings::Search(1, rest, kBlank, loc::kSecondBlank);
  if (blank == 0 || blank == 1 || blank == rest.length()) return std::nullopt;
  state.source_name = s.Left(rest, blank - 1, loc::kSourceName);
  state.target_name = s.Middle(rest, blank + 1, loc::kTargetName);

  ByteString count = s.Middle(state.operation_text, 2, 1, loc::kPassCountCharacter);
  state.pass_count = c_runtime::Store(Strings::NumberParse(count), loc::kPassCount);
  if (state.pass_count == 0) return std::nullopt;
  state.operation_character = s.Left(state.operation_text, 1, loc::kOperationCharacter);
  // The constants are single characters without a terminator, hence the views of length 1.
  if (Strings::Compare(state.operation_character, std::string_view(&job::kHalving, 1)) != 0 &&
      Strings::Compare(state.operation_character, std::string_view(&job::kDoubling, 1)) != 0) {
    return std::nullopt;
  }
  state.temp_name = TempNameString(s, state.target_name);
  return state;
}

ByteString TempNameString(Strings& strings, const ByteString& target_name) {
  const size_t kept = job::TempStem(target_name.view()).size();
  // An equal length means there is nothing to cut, so the whole name is joined directly: OUT
  // becomes OUT.tmp.
  if (kept == target_name.view().size()) {
    return strings.Concat(target_name, job::kTempExtension, loc::kTempName);
  }
  ByteString stem = strings.Left(target_name, static_cast<c_runtime::Real>(kept), loc::kTempStem);
  return strings.Concat(stem, job::kTempExtension, loc::kTempName);
}

void ShowUsageScreen(c_runtime::Runtime& rt) {
  rt.console.Tab(kUsageNameColumn, loc::kUsageTab);
  for (std::string_view line : job::UsageLines('C')) {
    rt.console.TextWrite(line);
    rt.console.LineBreak();
  }
}

}  // namespace haldup::edition_c
