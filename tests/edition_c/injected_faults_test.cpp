// haldup-c in-process on files that fail on demand: every failing file
// operation ends the run with the failure report of its own error number, and
// leaves the files as the steps before it left them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "edition_c/edition_c.h"
#include "tests/edition_c/haldup_c.h"
#include "tests/support/fake_console.h"
#include "tests/support/fault_files.h"

namespace haldup::testing {
namespace {

struct InjectedCase {
  const char* what;
  FaultPlan plan;
  int error;
  std::map<std::string, uintmax_t> left;  // every file afterwards, with its size
};

constexpr uintmax_t kSource = 1078 + 16 * 4;
constexpr uintmax_t kResult = 1078 + 8 * 2;

TEST(InjectedFaults, EachFailingOperationEndsWithItsReport) {
  const InjectedCase kCases[] = {
      {"emptying the target fails: drive not ready", {Op::kCreate, 1, Fault::kNotReady}, 71,
       {{"in.bmp", kSource}}},
      {"opening the source fails", {Op::kOpen, 1, Fault::kGeneralFailure}, 57,
       {{"in.bmp", kSource}, {"out.bmp", 0}}},
      {"reading the source fails", {Op::kRead, 1, Fault::kGeneralFailure}, 57,
       {{"in.bmp", kSource}, {"out.bmp", 0}}},
      {"writing the header block: write-protected", {Op::kWrite, 1, Fault::kWriteProtected}, 70,
       {{"in.bmp", kSource}, {"out.bmp", 0}}},
      // Writes: header string, palette, two rows, then the line clearing the temp name.
      {"full disk at the clearing line", {Op::kWrite, 5, Fault::kFullDisk}, 61,
       {{"in.bmp", kSource}, {"out.bmp", kResult}, {"out.tmp", 1}}},
      {"deleting the temp name fails", {Op::kRemove, 1, Fault::kGeneralFailure}, 57,
       {{"in.bmp", kSource}, {"out.bmp", kResult}, {"out.tmp", 3}}},
      {"renaming the target to the temp name is refused", {Op::kRename, 1, Fault::kAccessDenied},
       75, {{"in.bmp", kSource}, {"out.bmp", kResult}}},
      {"the final rename fails", {Op::kRename, 2, Fault::kGeneralFailure}, 57,
       {{"in.bmp", kSource}, {"out.tmp", kResult}}},
  };
  for (const InjectedCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(16, 4));
    FaultFiles faulty(host::RealFiles());
    faulty.Add(c.plan);
    FakeConsole console;
    dos::Platform platform{faulty, console};
    const std::vector<std::string> args = {"/1", dir / "in.bmp", dir / "out.bmp"};
    EXPECT_EQ(edition_c::Run(platform, args), 0);
    EXPECT_EQ(faulty.fired(), 1);
    TerminalRun screen;
    RenderScreen(console.terminal, 25, 80, screen);
    EXPECT_EQ(ReportedError(screen), c.error) << screen.Screen();
    std::map<std::string, uintmax_t> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      left[entry.path().filename().string()] = entry.file_size();
    }
    EXPECT_EQ(left, c.left);
  }
}

}  // namespace
}  // namespace haldup::testing
