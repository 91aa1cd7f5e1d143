// Edition A in-process on a platform whose file calls fail on demand: the run
// stays silent about failed writes but ends with 255, and never touches the
// user's source.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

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

struct FaultyRun {
  int status;
  std::string out;  // the console's text
};

// Runs op_text on `source`, as in.bmp in dir, on files that fail as `plan`
// says; the plan fires once and the source stays as it was.
FaultyRun RunWithFault(const TempDir& dir, const char* op_text, const std::string& source, const FaultPlan& plan) {
  WriteFile(dir / "in.bmp", source);
  FaultFiles faulty(host::RealFileSystem());
  faulty.Add(plan);
  FakeConsole console;
  dos::Platform platform{faulty, console};
  std::vector<std::string> args{op_text, dir / "in.bmp", dir / "out.bmp"};
  const int status = edition_a::Run(platform, Views(args));
  EXPECT_EQ(faulty.fired(), 1);
  EXPECT_EQ(ReadFile(dir / "in.bmp"), source);
  return {status, console.out};
}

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
    const FaultyRun run = RunWithFault(dir, c.op_text, MakeBmp(16, 8), c.plan);
    EXPECT_EQ(run.status, c.status);
    // Console text as in a run without the fault: no message about files.
    EXPECT_EQ(run.out.find("error"), std::string::npos);
    EXPECT_EQ(run.out.substr(run.out.size() - 7), "100% \r\n");
  }
}

// The steps whose failure shows beyond the exit status: a source that cannot
// be opened is a source without an image (the data-error message, exit 0);
// a header block that cannot be read is one too, but its read failed (255);
// a temp name that the clearing after the pass cannot delete stops both
// renames, and a failed rename to the temp name stops the final one: the
// result stays where the pass or the clearing left it.
TEST(EditionAFaults, WhatEachFailedStepLeaves) {
  struct StepCase {
    const char* name;
    FaultPlan plan;
    int status;
    std::string out;
    std::map<std::string, uintmax_t> left;  // every file beside the source, by length
  };
  constexpr uintmax_t kResult = 1078 + 8 * 2;
  const std::string clean = "50% 100% \r\n";
  const std::string data_error = "\r\n Data error in source file\r\n";
  const StepCase cases[] = {
      {"the source's drive is not ready", {Op::kOpen, 1, Fault::kNotReady}, 0, data_error, {}},
      {"the header block's read fails", {Op::kRead, 1, Fault::kGeneralFailure}, 255, data_error, {}},
      {"the clearing after the pass cannot delete", {Op::kRemove, 2, Fault::kWriteProtected}, 255, clean,
       {{"out.bmp", kResult}, {"out.tmp", 0}}},
      {"the rename to the temp name fails", {Op::kRename, 1, Fault::kGeneralFailure}, 255, clean,
       {{"out.bmp", kResult}}},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const FaultyRun run = RunWithFault(dir, "/1", MakeBmp(16, 4), c.plan);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    std::map<std::string, uintmax_t> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().filename() != "in.bmp") left[entry.path().filename().string()] = entry.file_size();
    }
    EXPECT_EQ(left, c.left);
  }
}

// A read that the device fails in the middle of the rows leaves rows of the
// target wrong: the run keeps its texts but must not end as a success. (A
// read that only comes short at the source's end is no device failure: a
// source shorter than its rows is told by its length.)
TEST(EditionAFaults, AFailedReadOfTheRowsEndsWith255) {
  TempDir dir;
  // Wider and taller than one file buffer, so that the second read is a row's.
  const FaultyRun run = RunWithFault(dir, "/1", MakeBmp(1024, 512), {Op::kRead, 2, Fault::kGeneralFailure});
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(run.out.substr(run.out.size() - 7), "100% \r\n");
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
