// Edition B under the sweep. Every file operation is tested as it returns: the
// first failure ends the run with its failure report on standard output and
// the failure code as the exit status, and nothing else happens; the files are
// as they stood at that moment.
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

Expected Expect(const SweepRun&, const Outcome& clean, size_t call, Fault fault) {
  // A short read is no end of the file: the file layer reads on.
  if (IsNameCheck(clean, call) || fault == Fault::kShortRead) return {End::kClean};
  if (fault == Fault::kFullDisk) return {End::kFailureReport, kShortWrite};
  const auto dos_code = static_cast<dos::DosError>(DosCodeOf(clean, call, fault));
  if (dos::IsDeviceFailure(dos_code)) {
    return {End::kFailureReport, kDeviceFailure + dos::DeviceErrorNumber(dos_code)};
  }
  return {End::kFailureReport, static_cast<int>(dos_code)};
}

void Check(const SweepRun&, const Outcome& clean, const SweepCase& c, const Outcome& got) {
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
      EXPECT_TRUE(IsFailurePlace(std::stoul(m[2], nullptr, 16), std::stoul(m[3], nullptr, 16)))
          << "not a failure place: " << m[2] << ":" << m[3];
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
