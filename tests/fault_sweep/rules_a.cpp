// Edition A under the sweep. It looks at no file result but the source's open
// and length and the final rename; a write that did not land, a read that
// failed, a temp file that a later pass could not open and a final rename that
// failed end the run with 255; its console text never speaks of files.
#include <gtest/gtest.h>

#include <regex>
#include <string_view>

#include "edition_a/edition_a.h"
#include "tests/support/argument_views.h"
#include "tests/fault_sweep/sweep.h"
#include "tests/support/texts.h"

namespace haldup::testing::sweep {
namespace {

constexpr int kNotInPlace = 255;
const std::string kDataErrorMessage = MessageLineOfA(kDataErrorText);

// A text as a regular expression that matches it alone.
std::string Literally(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

// Edition A's console vocabulary: pass lines of progress texts, at most one
// message at the end.
const std::regex& Vocabulary() {
  static const std::regex kTexts("((\\d+% )*\r\n)*(" + Literally(kDataErrorMessage) + "|" +
                                 Literally(MessageLineOfA(kSizeText)) + ")?");
  return kTexts;
}

bool EndsWithMessage(const std::string& out) {
  return out.find(" " + kDataErrorText) != std::string::npos || out.find(" " + kSizeText) != std::string::npos;
}

// The console text of the passes before `pass`: one line each.
std::string LinesBefore(const std::string& out, int pass) {
  size_t at = 0;
  for (int p = 1; p < pass; ++p) at = out.find("\r\n", at) + 2;
  return out.substr(0, at);
}

// Whether the failing call keeps the result from landing as it should: a write
// (or the creation, opening, positioning or closing of the target), a failed
// read or positioning of the source, the final rename.
bool LosesTheResult(const Outcome& clean, size_t call, Fault fault) {
  const TracedCall& c = clean.calls[call];
  switch (c.op) {
    case Op::kWrite:
      return true;
    case Op::kCreate:
    case Op::kOpen:
      return c.name == kTarget;
    case Op::kRead:
      return fault != Fault::kShortRead;
    case Op::kSeek:
      return true;
    case Op::kRename:
      return c.name == kTemp && c.to == kTarget;
    case Op::kClose:
      // Closing the target after writing to it stores the buffered rows.
      if (c.name != kTarget) return false;
      for (size_t i = call; i-- > 0;) {
        const TracedCall& before = clean.calls[i];
        if (before.name != kTarget) continue;
        if (before.op == Op::kWrite) return true;
        if (before.op == Op::kOpen || before.op == Op::kCreate) return false;
      }
      return false;
    default:
      return false;
  }
}

Expected Expect(const SweepRun&, const Outcome& clean, size_t call, Fault fault) {
  const Op op = clean.calls[call].op;
  if (TouchesNoFile(op)) {
    if (!LeavesNoTurn(op, fault)) return {End::kClean};
    // Without its turn every file operation is denied: clearing goes
    // unchecked, the source's open in pass 1 is the first result the edition
    // looks at, and its data-error message ends a run whose result cannot be
    // in place.
    return {End::kDataError, kNotInPlace, 1};
  }
  if (IsNameCheck(clean, call) || fault == Fault::kShortRead) return {End::kClean};
  const size_t owner_index = OwnerOf(clean, call);
  const TracedCall& owner = clean.calls[owner_index];
  if (LosesTheResult(clean, owner_index, fault)) return {End::kNotInPlace};
  // Closing a file it did not write to: the descriptor goes all the same.
  if (owner.op == Op::kClose) return {End::kClean};
  if ((owner.op == Op::kOpen && owner.name != kTarget) || owner.op == Op::kSize) {
    int pass = 1;
    for (size_t i = 0; i < call; ++i) pass += clean.calls[i].op == Op::kSize;
    // The temp name's file that a later pass cannot open is the run's result,
    // not in place.
    const bool result_lost = owner.op == Op::kOpen && owner.name == kTemp;
    return {End::kDataError, result_lost ? kNotInPlace : 0, pass};
  }
  // Clearing the temp name and the rename of each pass's result.
  return {End::kUnchecked};
}

void Check(const SweepRun&, const Outcome& clean, const SweepCase& c, const Outcome& got) {
  EXPECT_TRUE(std::regex_match(got.out, Vocabulary())) << "edition A's texts only: " << got.out;
  for (const auto& [name, bytes] : got.files) {
    EXPECT_TRUE(name == kSource || name == kTarget || name == kTemp) << "a file of another name: " << name;
  }
  const bool message = EndsWithMessage(got.out);
  const bool in_place = got.files.count(kTarget) && got.files.at(kTarget) == clean.files.at(kTarget) &&
                        !got.files.count(kTemp);
  switch (c.expected.end) {
    case End::kClean:
      EXPECT_EQ(got.status, clean.status);
      EXPECT_EQ(got.out, clean.out);
      EXPECT_EQ(Summary(got.files), Summary(clean.files));
      break;
    case End::kDataError:
      EXPECT_EQ(got.status, c.expected.code);
      EXPECT_EQ(got.out, LinesBefore(clean.out, c.expected.pass) + kDataErrorMessage);
      ExpectStoppedAt(clean, c, got);
      break;
    case End::kNotInPlace:
      EXPECT_EQ(got.status, kNotInPlace);
      break;
    case End::kUnchecked:
      // Unchecked, but never reported as success unless the result is right
      // and in place.
      EXPECT_TRUE(got.status == 0 || got.status == kNotInPlace) << got.status;
      if (message) {
        // A data error after the first pass reads the temp file: one that
        // could not be opened is a result not in place (255), one that clearing
        // left empty is read as any source is (0).
        const bool later_pass = got.out.rfind("\r\n " + kDataErrorText) > 0;
        if (later_pass) {
          EXPECT_TRUE(got.status == 0 || got.status == kNotInPlace) << got.status;
        } else {
          EXPECT_EQ(got.status, 0);
        }
      } else if (got.status == 0) {
        EXPECT_TRUE(in_place) << "exit status 0 without the result in place";
      }
      break;
    case End::kFailureReport:
    case End::kKnownFault:
      ADD_FAILURE() << "edition A has no failure report";
      break;
  }
}

int Run(dos::Platform& platform, std::span<const std::string> args) { return edition_a::Run(platform, Views(args)); }

}  // namespace

const EditionRules& RulesA() {
  static const EditionRules kRules{Edition::kA, Run, Expect, Check};
  return kRules;
}

}  // namespace haldup::testing::sweep
