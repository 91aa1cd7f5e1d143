// Edition C under the sweep. Every failing operation is a run-time error: the
// run ends with the numbered failure report on the screen and exit status 0,
// and nothing else happens; the files are as they stood at that moment, with
// every write before it in place.
//
// Writes whose disk space is reserved reach the disk later, in one write: at
// the close of their file, or at a later write once the file layer's buffer is
// full. A failure of that write is reported at that close or that write (the
// first step that can see it), and the file holds what earlier writes stored:
// every row before those of the failing write. For the target of a pass, that
// is nothing but the first piece of its header when the write at the close
// fails; a disk that cannot reserve takes each write at once instead, and
// reports its failure at that write.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "edition_c/edition_c.h"
#include "edition_c/locations.h"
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

// The run-time error number of a failing call with a DOS error code.
int ErrorNumberOf(Op op, int code) {
  switch (code) {
    case dos_code::kWriteProtect:
      return kWriteProtected;
    case dos_code::kNotReady:
      return kDriveNotReady;
    case dos_code::kGeneralFailure:
    case dos_code::kUnknownUnit:
      return kDeviceGeneralFailure;
    default:
      break;
  }
  const bool opening = op == Op::kOpen || op == Op::kCreate || op == Op::kOpenOrCreate;
  const bool naming = opening || op == Op::kRemove || op == Op::kRename;
  if (naming && code == dos_code::kPathNotFound) return kPathNotFound;
  if (naming && code == dos_code::kAccessDenied) return kAccessDenied;
  if (opening && code == dos_code::kTooManyOpenFiles) return kTooManyFiles;
  if (code == dos_code::kFileNotFound) return kFileNotFound;
  return kOtherFailure;
}

// Whether nothing but closing follows the call in the clean run: the closing
// of the files still open when the program has ended (and the release of the
// run's turn on the way).
bool AtTheEnd(const Outcome& clean, size_t call) {
  for (size_t i = call; i < clean.calls.size(); ++i) {
    if (clean.calls[i].op != Op::kClose && clean.calls[i].op != Op::kUnlock) return false;
  }
  return true;
}

// The step that reports a failing write-out of reserved writes: the close
// after the pass (the target) or in clearing (the temp name), or a later row
// write.
std::vector<int> DeferredLocations(const SweepRun& run, const Outcome& clean, size_t call) {
  namespace loc = edition_c::loc;
  if (IsWriteOutOfClose(clean, call)) {
    return {clean.calls[call].name == kTemp ? static_cast<int>(loc::kCloseTemp.value) : static_cast<int>(loc::kCloseTargetAfterPass.value)};
  }
  if (run.args[0][0] == '*') return {static_cast<int>(loc::kWriteDoubledRow.value), static_cast<int>(loc::kWriteDoubledRowAgain.value)};
  return {static_cast<int>(loc::kWriteHalvedRow.value)};
}

Expected Expect(const SweepRun&, const Outcome& clean, size_t call, Fault fault) {
  const Op op = clean.calls[call].op;
  if (TouchesNoFile(op)) {
    if (!LeavesNoTurn(op, fault)) return {End::kClean};
    // Without its turn every file operation is denied, and the first one, the
    // output open of the target before pass 1, reports it.
    return {End::kFailureReport, kAccessDenied, 0, static_cast<int>(edition_c::loc::kOpenTarget.value)};
  }
  if (IsNameCheck(clean, call) || fault == Fault::kShortRead) return {End::kClean};
  // A reservation that fails makes the writes go to the disk at once instead;
  // giving back reserved space at a close that fails leaves the length right.
  if (clean.calls[call].op == Op::kReserve || GivesBackSpace(clean, call)) return {End::kClean};
  // The end of the program closes what is open and reports nothing more.
  if (AtTheEnd(clean, call)) return {End::kClean};
  if (fault == Fault::kFullDisk) return {End::kFailureReport, kDiskFull};
  const Op owner = clean.calls[OwnerOf(clean, call)].op;
  return {End::kFailureReport, ErrorNumberOf(owner, DosCodeOf(clean, call, fault))};
}

void Check(const SweepRun& run, const Outcome& clean, const SweepCase& c, const Outcome& got) {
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
      if (c.expected.place != 0) {
        EXPECT_EQ(std::stoi(m[2]), c.expected.place) << "screen: " << got.terminal;
      }
      if (IsDeferred(clean, c.call)) {
        const std::vector<int> at = DeferredLocations(run, clean, c.call);
        EXPECT_NE(std::find(at.begin(), at.end(), std::stoi(m[2])), at.end())
            << "a failing write-out of reserved writes is reported where it was made: " << m[2];
      }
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
  static const EditionRules kRules{Edition::kC, Run, Expect, Check};
  return kRules;
}

}  // namespace haldup::testing::sweep
