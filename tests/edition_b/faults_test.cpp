// Edition B in-process on a platform whose file calls fail on demand: the
// first failure ends the run with its report line on standard output, the
// failure code as exit status, and the files as the failure left them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edition_b/edition_b.h"
#include "tests/support/argument_views.h"
#include "tests/support/bmp.h"
#include "tests/support/fake_console.h"
#include "tests/support/fault_files.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/reservations.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

struct Case {
  const char* name;
  const char* op;
  std::vector<FaultPlan> plans;  // empty: a real fault made by `source`
  std::string report;
  std::string screen;  // after the blink-off sequence
  // Files afterwards, in the case's directory (in.bmp, out.bmp, out.tmp).
  DirStep check;
  std::string source = MakeBmp(4, 4);
  // kGranted as on the disks a run meets, where a flushed row stays buffered
  // in its space reserved; kRefused as on a file system without reservations,
  // where each flush writes the row out at once.
  Reservations::Mode disk = Reservations::kGranted;
};

DirStep Sizes(size_t target, int temp = -1) {
  return [=](const TempDir& d) {
    if (target == 0) {
      Absent(d, "out.bmp");
    } else {
      EXPECT_EQ(ReadFile(d / "out.bmp").size(), target) << "out.bmp";
    }
    if (temp < 0) {
      Absent(d, "out.tmp");
    } else {
      EXPECT_EQ(ReadFile(d / "out.tmp").size(), static_cast<size_t>(temp)) << "out.tmp";
    }
  };
}

// Host calls of "/1" on a 4 x 4 source: creates 1 clear, 2 and 3 target, 4
// clear; opens 1 source, 2 source again, 3 target again; removes 1 clear, 2
// target, 3 clear; renames 1 target to temp, 2 temp to target. Writes, where
// space is reserved: 1 clear, 2 and 3 target header, 4 all the rows, 5 clear,
// each at the close of its file; without reservations: 1 clear, 2 and 3 target
// header, 4 and 5 the rows, 6 clear, each at its write or flush.
//
// A flushed row whose space is reserved reaches the disk at the close of the
// target, in one write with the rows after it. Should the disk fail then, the
// report names that close, and the target holds what reached the disk before:
// its header block (the rows of the failing write are not there, the rows
// before them are). Without reservations the row's own flush reports it.
TEST(EditionBFaults, TheFirstFailureEndsTheRunWithItsReport) {
  const Case cases[] = {
      {"clearing: create refused", "/1", {{Op::kCreate, 1, Fault::kAccessDenied}},
       "Runtime error 005 at 0000:0044.\r\n", "", Sizes(0)},
      {"clearing: write-protected disk, met at the close", "/1", {{Op::kWrite, 1, Fault::kWriteProtected}},
       "Runtime error 150 at 0000:0075.\r\n", "", Sizes(0, 0)},
      {"clearing: write-protected disk without reservations, met at the write", "/1",
       {{Op::kWrite, 1, Fault::kWriteProtected}}, "Runtime error 150 at 0000:0061.\r\n", "", Sizes(0, 0),
       MakeBmp(4, 4), Reservations::kRefused},
      {"clearing: delete fails", "/1", {{Op::kRemove, 1, Fault::kGeneralFailure}},
       "Runtime error 162 at 0000:0089.\r\n", "", Sizes(0, 1079)},
      {"source drive not ready", "/1", {{Op::kOpen, 1, Fault::kNotReady}},
       "Runtime error 152 at 0000:00C6.\r\n", "", Sizes(0)},
      // Size 1 is the clearing file's, asked at its close to give back its
      // reserved space.
      {"source size fails", "/1", {{Op::kSize, 2, Fault::kGeneralFailure}},
       "Runtime error 162 at 0000:00DA.\r\n", "", Sizes(0)},
      {"header read fails", "/1", {{Op::kRead, 1, Fault::kGeneralFailure}},
       "Runtime error 162 at 0000:011C.\r\n", "", Sizes(0)},
      {"target create refused", "/1", {{Op::kCreate, 2, Fault::kAccessDenied}},
       "Runtime error 005 at 0000:0233.\r\n", "", Sizes(0)},
      // The look at the target's name before its create (Stat 11; the ones
      // before it look at the names of the run, at the temp name's clearing
      // and at the source) fails that create.
      {"the target's drive not ready before its create", "/1", {{Op::kStat, 11, Fault::kNotReady}},
       "Runtime error 152 at 0000:0233.\r\n", "", Sizes(0)},
      {"full disk at the target's header", "/1", {{Op::kWrite, 2, Fault::kFullDisk}},
       "Runtime error 101 at 0000:024C.\r\n", "", Sizes(539), MakeBmp(4, 4), Reservations::kRefused},
      {"the new target cannot be deleted", "/1", {{Op::kRemove, 2, Fault::kGeneralFailure}},
       "Runtime error 162 at 0000:0274.\r\n", "", Sizes(1079)},
      {"the target cannot be opened again", "/1", {{Op::kOpen, 3, Fault::kWriteProtected}},
       "Runtime error 150 at 0000:0308.\r\n", "", Sizes(1079)},
      {"a row read fails", "/1", {{Op::kRead, 2, Fault::kGeneralFailure}},
       "Runtime error 162 at 0000:039A.\r\n", "", Sizes(1079)},
      // The target keeps the header block, row 1 and what the disk took of row 2.
      {"full disk at halving row 2", "/1", {{Op::kWrite, 5, Fault::kFullDisk}},
       "Runtime error 101 at 0000:04E0.\r\n", "\r50%", Sizes(1078 + 2 + 1), MakeBmp(4, 4),
       Reservations::kRefused},
      {"write-protected at doubling row 2, without reservations", "*1",
       {{Op::kWrite, 5, Fault::kWriteProtected}}, "Runtime error 150 at 0000:0669.\r\n", "\r25%",
       Sizes(1078 + 16), MakeBmp(4, 4), Reservations::kRefused},
      {"write-protected when the rows reach the disk at the target's close", "*1",
       {{Op::kWrite, 4, Fault::kWriteProtected}}, "Runtime error 150 at 0000:06C8.\r\n",
       "\r25%\r50%\r75%\r100%\r\n", Sizes(1079)},
      {"clearing after the pass: not ready", "/1", {{Op::kWrite, 5, Fault::kNotReady}},
       "Runtime error 152 at 0000:0075.\r\n", "\r50%\r100%\r\n", Sizes(1078 + 4, 0)},
      {"rename to the temp name fails", "/1", {{Op::kRename, 1, Fault::kAccessDenied}},
       "Runtime error 005 at 0000:07A2.\r\n", "\r50%\r100%\r\n", Sizes(1078 + 4)},
      {"the final rename fails", "/1", {{Op::kRename, 2, Fault::kGeneralFailure}},
       "Runtime error 162 at 0000:0801.\r\n", "\r50%\r100%\r\n", Sizes(0, 1078 + 4)},
      {"a source cut short in its pixel data", "/1", {}, "Runtime error 100 at 0000:039A.\r\n", "\r25%",
       Sizes(1078 + 2), MakeBmp(4, 8).substr(0, 1078 + 10)},
      {"pass 2's source not ready: pass 1's result stays under the temp name", "/2",
       {{Op::kOpen, 4, Fault::kNotReady}}, "Runtime error 152 at 0000:00C6.\r\n", "\r50%\r100%\r\n",
       Sizes(0, 1078 + 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "in.bmp", c.source);
    Reservations disk(host::RealFileSystem(), c.disk);
    FaultFiles faulty(disk);
    for (const FaultPlan& plan : c.plans) faulty.Add(plan);
    FakeConsole console;
    dos::Platform platform{faulty, console};
    std::vector<std::string> args{c.op, dir / "in.bmp", dir / "out.bmp"};
    const int code = std::stoi(c.report.substr(14, 3));
    EXPECT_EQ(edition_b::Run(platform, Views(args)), code);
    EXPECT_EQ(faulty.fired(), static_cast<int>(c.plans.size()));
    EXPECT_EQ(console.out, c.report);
    // Blinking is switched off before the first text; a run that shows none
    // leaves the terminal alone.
    EXPECT_EQ(console.terminal, c.screen.empty() ? "" : kBlinkOff + c.screen);
    EXPECT_EQ(ReadFile(dir / "in.bmp"), c.source);
    c.check(dir);
  }
}

// After the failure nothing else is tried: a plan that would fail every later
// call of any kind fires only once.
TEST(EditionBFaults, NoFileOperationFollowsTheFailure) {
  for (Op op : {Op::kCreate, Op::kWrite, Op::kOpen, Op::kRemove, Op::kRename}) {
    SCOPED_TRACE(static_cast<int>(op));
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(4, 4));
    FaultFiles faulty(host::RealFileSystem());
    faulty.Add({op, 1, Fault::kGeneralFailure, /*persistent=*/true});
    FakeConsole console;
    dos::Platform platform{faulty, console};
    std::vector<std::string> args{"/1", dir / "in.bmp", dir / "out.bmp"};
    EXPECT_EQ(edition_b::Run(platform, Views(args)), 162);
    EXPECT_EQ(faulty.fired(), 1);
    // Nothing of the later pipeline steps happened either.
    if (op != Op::kRename) {
      EXPECT_EQ(faulty.calls(Op::kRename), 0);
    }
  }
}

}  // namespace
}  // namespace haldup::testing
