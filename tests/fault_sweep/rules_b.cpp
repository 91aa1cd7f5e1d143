// Edition B under the sweep. Every file operation is tested as it returns: the
// first failure ends the run with its failure report on standard output and
// the failure code as the exit status, and nothing else happens; the files are
// as they stood at that moment, with every row flushed before it in place.
//
// Flushed rows whose disk space is reserved reach the disk later, in one write:
// at the close of their file, or at the flush of a later row once the file
// layer's buffer is full. A failure of that write is reported by that close or
// that flush (the place of the first failure the program can see), and the
// file holds what earlier writes stored: every row before those of the failing
// write. For the target of a pass, which holds its rows from the reopening on
// until its close, that is the header block alone when the write at the close
// fails; a disk that cannot reserve takes each row at its flush instead, and
// reports its failure there.
#include <gtest/gtest.h>

#include <regex>

#include "dos/error.h"
#include "edition_b/edition_b.h"
#include "edition_b/failure_report.h"
#include "tests/fault_sweep/sweep.h"

namespace haldup::testing::sweep {
namespace {

constexpr int kShortWrite = 101;
constexpr int kDeviceFailure = 150;

// Every place of the program that detects a failure.
bool IsFailurePlace(unsigned segment, unsigned offset) {
  using namespace edition_b::place;
  static constexpr edition_b::FailurePlace kPlaces[] = {
      kClearCreate,       kClearWrite,         kClearClose,
      kClearDelete,       kOpenSource,         kSourceSize,
      kSeekHeader,        kReadHeader,         kCreateTarget,
      kWriteTargetHeader, kCloseNewTarget,     kDeleteNewTarget,
      kRecreateTarget,    kRewriteTargetHeader, kCloseSourceAfterHeader,
      kCloseTargetAfterHeader, kReopenSource,  kReopenTarget,
      kSeekPixelData,     kHalvingSeekFirst,   kHalvingReadFirst,
      kHalvingSeekSecond, kHalvingReadSecond,  kHalvingWrite,
      kHalvingRowEnd,     kDoublingSeek,       kDoublingRead,
      kDoublingWriteFirst, kDoublingWriteSecond, kDoublingRowEnd,
      kCloseSource,       kCloseTarget,        kRenameTarget,
      kFinalRename};
  for (const auto& p : kPlaces) {
    if (p.segment == segment && p.offset == offset) return true;
  }
  return false;
}

// The place that reports a failing write-out of reserved rows: the close that
// made it (each pass closes its target three times: after the first header
// block, after the second, after the rows; the temp name is closed only in
// clearing it), or the flush of a later row.
edition_b::FailurePlace DeferredPlace(const SweepRun& run, const Outcome& clean, size_t call) {
  using namespace edition_b::place;
  const std::string& name = clean.calls[call].name;
  if (!IsWriteOutOfClose(clean, call)) return run.args[0][0] == '*' ? kDoublingRowEnd : kHalvingRowEnd;
  if (name == kTemp) return kClearClose;
  int closes = 0;
  for (size_t i = 0; i < call; ++i) closes += clean.calls[i].op == Op::kClose && clean.calls[i].name == name;
  static constexpr edition_b::FailurePlace kTargetCloses[] = {kCloseNewTarget, kCloseTargetAfterHeader, kCloseTarget};
  return kTargetCloses[closes % 3];
}

Expected Expect(const SweepRun&, const Outcome& clean, size_t call, Fault fault) {
  // A short read is no end of the file: the file layer reads on.
  if (IsNameCheck(clean, call) || fault == Fault::kShortRead) return {End::kClean};
  // A reservation that fails makes the rows go to the disk at once instead;
  // giving back reserved space at a close that fails leaves the length right.
  if (clean.calls[call].op == Op::kReserve || GivesBackSpace(clean, call)) return {End::kClean};
  if (fault == Fault::kFullDisk) return {End::kFailureReport, kShortWrite};
  const auto dos_code = static_cast<dos::DosError>(DosCodeOf(clean, call, fault));
  if (dos::IsDeviceFailure(dos_code)) {
    return {End::kFailureReport, kDeviceFailure + dos::DeviceErrorNumber(dos_code)};
  }
  return {End::kFailureReport, static_cast<int>(dos_code)};
}

void Check(const SweepRun& run, const Outcome& clean, const SweepCase& c, const Outcome& got) {
  switch (c.expected.end) {
    case End::kClean:
      EXPECT_EQ(got.status, clean.status);
      EXPECT_EQ(got.out, clean.out);
      EXPECT_EQ(got.terminal, clean.terminal);
      EXPECT_EQ(Summary(got.files), Summary(clean.files));
      return;
    case End::kFailureReport: {
      EXPECT_EQ(got.status, c.expected.code);
      std::smatch m;
      static const std::regex kReport("Runtime error (\\d{3}) at ([0-9A-F]{4}):([0-9A-F]{4})\\.\r\n");
      ASSERT_TRUE(std::regex_match(got.out, m, kReport)) << "standard output: " << got.out;
      EXPECT_EQ(std::stoi(m[1]), c.expected.code);
      const unsigned segment = std::stoul(m[2], nullptr, 16), offset = std::stoul(m[3], nullptr, 16);
      EXPECT_TRUE(IsFailurePlace(segment, offset)) << "not a failure place: " << m[2] << ":" << m[3];
      if (IsDeferred(clean, c.call)) {
        const edition_b::FailurePlace at = DeferredPlace(run, clean, c.call);
        EXPECT_EQ(got.out, edition_b::FailureReportLine(static_cast<edition_b::IoCode>(c.expected.code), at))
            << "a failing write-out of reserved rows is reported where it was made";
      }
      // The screen shows what the run showed up to the failure, no message.
      EXPECT_EQ(got.terminal, clean.terminal.substr(0, got.terminal.size())) << "screen: " << got.terminal;
      ExpectStoppedAt(clean, c, got);
      return;
    }
    default:
      ADD_FAILURE() << "edition B ends every failure with its report";
  }
}

int Run(dos::Platform& platform, std::span<const std::string> args) { return edition_b::Run(platform, args); }

}  // namespace

const EditionRules& RulesB() {
  static const EditionRules kRules{"B", Run, Expect, Check};
  return kRules;
}

}  // namespace haldup::testing::sweep
