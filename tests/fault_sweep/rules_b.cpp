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

#include <algorithm>
#include <iterator>
#include <regex>

#include "edition_b/edition_b.h"
#include "tests/support/argument_views.h"
#include "tests/fault_sweep/sweep.h"

namespace haldup::testing::sweep {
namespace {

constexpr int kShortWrite = 101;
constexpr int kDeviceFailure = 150;

// Every place of the program that detects a failure, as its report shows it
// (the segment is 0000), written out here as the manual page lists them.
constexpr unsigned kPlaces[] = {
    0x0044, 0x0061, 0x0075, 0x0089,                  // clearing the temp name: create, write, close, delete
    0x00C6, 0x00DA, 0x0103, 0x011C,                  // the source: open, size, seek, read of the header
    0x0233, 0x024C, 0x0260, 0x0274, 0x028D, 0x02A6,  // the target's header block, made twice
    0x02BA, 0x02CE, 0x02EB, 0x0308, 0x0324,          // closes, reopenings, the seek to the pixel data
    0x0369, 0x039A, 0x03E1, 0x0412, 0x04C5, 0x04E0,  // halving: seek, read, seek, read, write, row end
    0x0556, 0x0587, 0x0615, 0x064E, 0x0669,          // doubling: seek, read, write, write, row end
    0x06B4, 0x06C8,                                  // the end of the pass: close source, close target
    0x07A2, 0x0801,                                  // the renames of the pipeline
};
constexpr unsigned kClearCreate = 0x0044;
constexpr unsigned kClearClose = 0x0075;
constexpr unsigned kHalvingRowEnd = 0x04E0;
constexpr unsigned kDoublingRowEnd = 0x0669;
// A pass closes its target three times: after the first header block, after
// the second, after the rows.
constexpr unsigned kTargetCloses[] = {0x0260, 0x02CE, 0x06C8};

bool IsFailurePlace(unsigned segment, unsigned offset) {
  return segment == 0 && std::find(std::begin(kPlaces), std::end(kPlaces), offset) != std::end(kPlaces);
}

// The place that reports a failing write-out of reserved rows: the close that
// made it (the temp name is closed only in clearing it), or the flush of a
// later row.
unsigned DeferredPlace(const SweepRun& run, const Outcome& clean, size_t call) {
  const std::string& name = clean.calls[call].name;
  if (!IsWriteOutOfClose(clean, call)) return run.args[0][0] == '*' ? kDoublingRowEnd : kHalvingRowEnd;
  if (name == kTemp) return kClearClose;
  int closes = 0;
  for (size_t i = 0; i < call; ++i) closes += clean.calls[i].op == Op::kClose && clean.calls[i].name == name;
  return kTargetCloses[closes % 3];
}

Expected Expect(const SweepRun&, const Outcome& clean, size_t call, Fault fault) {
  const Op op = clean.calls[call].op;
  if (TouchesNoFile(op)) {
    if (!LeavesNoTurn(op, fault)) return {End::kClean};
    // Without its turn every file operation is denied, and the first one,
    // clearing's create of the temp name, reports it.
    return {End::kFailureReport, dos_code::kAccessDenied, 0, kClearCreate};
  }
  // A short read is no end of the file: the file layer reads on.
  if (IsNameCheck(clean, call) || fault == Fault::kShortRead) return {End::kClean};
  // A reservation that fails makes the rows go to the disk at once instead;
  // giving back reserved space at a close that fails leaves the length right.
  if (clean.calls[call].op == Op::kReserve || GivesBackSpace(clean, call)) return {End::kClean};
  if (fault == Fault::kFullDisk) return {End::kFailureReport, kShortWrite};
  // A device failure (DOS codes 19 to 31) shows as 150 plus its device error
  // number (the code less 19); any other failure as its DOS code.
  const int dos_code = DosCodeOf(clean, call, fault);
  if (dos_code >= 19 && dos_code <= 31) return {End::kFailureReport, kDeviceFailure + dos_code - 19};
  return {End::kFailureReport, dos_code};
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
      if (c.expected.place != 0) {
        EXPECT_EQ(offset, static_cast<unsigned>(c.expected.place)) << "not the first file operation's place";
      }
      if (IsDeferred(clean, c.call)) {
        EXPECT_EQ(offset, DeferredPlace(run, clean, c.call))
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

int Run(dos::Platform& platform, std::span<const std::string> args) { return edition_b::Run(platform, Views(args)); }

}  // namespace

const EditionRules& RulesB() {
  static const EditionRules kRules{Edition::kB, Run, Expect, Check};
  return kRules;
}

}  // namespace haldup::testing::sweep
