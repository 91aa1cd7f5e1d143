// Edition A in-process on a platform whose file calls fail on demand: the run
// stays silent about failed writes but ends with 255, and never touches the
// user's source.
#include <gtest/gtest.h>

#include "edition_a/edition_a.h"
#include "tests/support/argument_views.h"
#include "tests/support/bmp.h"
#include "tests/support/fake_console.h"
#include "tests/support/fault_files.h"
#include "tests/support/process.h"

namespace haldup::testing {
namespace {

struct Case {
  const char* name;
  const char* op_text;
  FaultPlan plan;
  int status;
};

TEST(EditionAFaults, FailedWritesEndWith255AndTheSameTexts) {
  const Case cases[] = {
      {"full disk on the first write", "/1", {Op::kWrite, 1, Fault::kFullDisk}, 255},
      {"write-protected target", "/1", {Op::kWrite, 1, Fault::kWriteProtected}, 255},
      {"target not created", "/1", {Op::kCreate, 2, Fault::kNotReady}, 255},
      {"full disk in pass 1 of 2", "*2", {Op::kWrite, 1, Fault::kFullDisk}, 255},
      {"the final rename fails", "/1", {Op::kRename, 2, Fault::kGeneralFailure}, 255},
      {"clearing the temp name fails", "/1", {Op::kCreate, 1, Fault::kAccessDenied}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string source = MakeBmp(16, 8);
    WriteFile(dir / "in.bmp", source);
    FaultFiles faulty(host::RealFileSystem());
    faulty.Add(c.plan);
    FakeConsole console;
    dos::Platform platform{faulty, console};
    std::vector<std::string> args{c.op_text, dir / "in.bmp", dir / "out.bmp"};
    EXPECT_EQ(edition_a::Run(platform, Views(args)), c.status);
    EXPECT_EQ(faulty.fired(), 1);
    EXPECT_EQ(ReadFile(dir / "in.bmp"), source);
    // Console text as in a run without the fault: no message about files.
    EXPECT_EQ(console.out.find("error"), std::string::npos);
    EXPECT_EQ(console.out.substr(console.out.size() - 7), "100% \r\n");
  }
}

// A read that the device fails in the middle of the rows leaves rows of the
// target wrong: the run keeps its texts but must not end as a success. (A
// read that only comes short at the source's end is no device failure: a
// source shorter than its rows is told by its length.)
TEST(EditionAFaults, AFailedReadOfTheRowsEndsWith255) {
  TempDir dir;
  // Wider and taller than one file buffer, so that the second read is a row's.
  const std::string source = MakeBmp(1024, 512);
  WriteFile(dir / "in.bmp", source);
  FaultFiles faulty(host::RealFileSystem());
  faulty.Add({Op::kRead, 2, Fault::kGeneralFailure});
  FakeConsole console;
  dos::Platform platform{faulty, console};
  std::vector<std::string> args{"/1", dir / "in.bmp", dir / "out.bmp"};
  EXPECT_EQ(edition_a::Run(platform, Views(args)), 255);
  EXPECT_EQ(faulty.fired(), 1);
  EXPECT_EQ(ReadFile(dir / "in.bmp"), source);
  EXPECT_EQ(console.out.substr(console.out.size() - 7), "100% \r\n");
}

TEST(EditionAFaults, AProgressCarriageReturnGoesToTheTerminalOnly) {
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(4, 6));
  FakeConsole console;
  dos::Platform platform{host::RealFileSystem(), console};
  std::vector<std::string> args{"/1", dir / "in.bmp", dir / "out.bmp"};
  EXPECT_EQ(edition_a::Run(platform, Views(args)), 0);
  EXPECT_EQ(console.out, "33% 66% 100% \r\n");
  EXPECT_EQ(console.terminal, "\r\r\r");
}

}  // namespace
}  // namespace haldup::testing
