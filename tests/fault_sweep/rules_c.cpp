// Edition C under the sweep. Every failing operation is a run-time error: the
// run ends with the numbered failure report on the screen and exit status 0,
// and nothing else happens; the files are as they stood at that moment.
#include <gtest/gtest.h>

#include <regex>

#include "dos/error.h"
#include "edition_c/edition_c.h"
#include "edition_c/runtime/runtime.h"
#include "tests/fault_sweep/sweep.h"

namespace haldup::testing::sweep {
namespace {

// Run-time error numbers of the failures the sweep makes.
constexpr int kOtherFailure = 51;
constexpr int kFileNotFound = 53;
constexpr int kDeviceGeneralFailure = 57;
constexpr int kDiskFull = 61;
constexpr int kTooManyFiles = 67;
constexpr int kWriteProtected = 70;
constexpr int kDriveNotReady = 71;
constexpr int kAccessDenied = 75;
constexpr int kPathNotFound = 76;

int ErrorNumberOf(Op op, dos::DosError e) {
  switch (e) {
    case dos::DosError::kWriteProtect:
      return kWriteProtected;
    case dos::DosError::kNotReady:
      return kDriveNotReady;
    case dos::DosError::kGeneralFailure:
    case dos::DosError::kUnknownUnit:
      return kDeviceGeneralFailure;
    default:
      break;
  }
  const bool opening = op == Op::kOpen || op == Op::kCreate;
  const bool naming = opening || op == Op::kRemove || op == Op::kRename;
  if (naming && e == dos::DosError::kPathNotFound) return kPathNotFound;
  if (naming && e == dos::DosError::kAccessDenied) return kAccessDenied;
  if (opening && e == dos::DosError::kTooManyOpenFiles) return kTooManyFiles;
  if (e == dos::DosError::kFileNotFound) return kFileNotFound;
  return kOtherFailure;
}

// Whether nothing but closing follows the call in the clean run: the closing
// of the files still open when the program has ended.
bool AtTheEnd(const Outcome& clean, size_t call) {
  for (size_t i = call; i < clean.calls.size(); ++i) {
    if (clean.calls[i].op != Op::kClose) return false;
  }
  return true;
}

Expected Expect(const SweepRun&, const Outcome& clean, size_t call, Fault fault) {
  if (IsNameCheck(clean, call) || fault == Fault::kShortRead) return {End::kClean};
  // The end of the program closes what is open and reports nothing more.
  if (AtTheEnd(clean, call)) return {End::kClean};
  const TracedCall& owner = clean.calls[OwnerOf(clean, call)];
  if (owner.op == Op::kOpen && fault == Fault::kMissingFile) {
    // Binary open creates only a file that is still missing when it looks
    // again: a file that is there is opened as it is, and the run goes on.
    return {End::kClean};
  }
  if (fault == Fault::kFullDisk) return {End::kFailureReport, kDiskFull};
  const Op op = clean.calls[OwnerOf(clean, call)].op;
  return {End::kFailureReport, ErrorNumberOf(op, static_cast<dos::DosError>(DosCodeOf(clean, call, fault)))};
}

void Check(const SweepRun&, const Outcome& clean, const SweepCase& c, const Outcome& got) {
  EXPECT_EQ(got.out, "") << "edition C writes nothing to standard output";
  switch (c.expected.end) {
    case End::kClean:
      EXPECT_EQ(got.status, clean.status);
      EXPECT_EQ(got.terminal, clean.terminal);
      EXPECT_EQ(Summary(got.files), Summary(clean.files));
      return;
    case End::kFailureReport: {
      EXPECT_EQ(got.status, 0);
      // The report after a line break, no line break after it; then only the
      // colours set back.
      static const std::regex kReport("\r\nError (\\d+)  at pgm-ctr: (\\d+) ((\x1b\\[[0-9;]*m)*)$");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(got.terminal, m, kReport)) << "screen: " << got.terminal;
      EXPECT_EQ(std::stoi(m[1]), c.expected.code) << "screen: " << got.terminal;
      const std::string before = got.terminal.substr(0, static_cast<size_t>(m.position(0)));
      EXPECT_EQ(before, clean.terminal.substr(0, before.size())) << "screen: " << got.terminal;
      ExpectStoppedAt(clean, c, got);
      return;
    }
    default:
      ADD_FAILURE() << "edition C ends every failure with its report";
  }
}

int Run(dos::Platform& platform, std::span<const std::string> args) {
  return edition_c::Run(platform, args);
}

}  // namespace

const EditionRules& RulesC() {
  static const EditionRules kRules{"C", Run, Expect, Check};
  return kRules;
}

}  // namespace haldup::testing::sweep
