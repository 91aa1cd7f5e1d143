// haldup-c in-process on files that fail on demand: every failing file
// operation ends the run with the failure report of its own error number at
// the step that met it, and leaves the files as the steps before it left them.
//
// Where disk space is reserved, as on the disks a run meets, a write is
// committed at once and reaches the disk at the close of its file: a device
// that fails then is reported at that close, and the file holds what reached
// the disk before (for the target: nothing, since its header, palette and rows
// go in one write). On a file system without reservations each write reaches
// the disk at once and reports its own failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "edition_c/edition_c.h"
#include "tests/edition_c/haldup_c.h"
#include "tests/support/fake_console.h"
#include "tests/support/fault_files.h"
#include "tests/support/reservations.h"

namespace haldup::testing {
namespace {

struct InjectedCase {
  const char* what;
  FaultPlan plan;
  int error;
  int at;                                 // the failure location
  std::map<std::string, uintmax_t> left;  // every file afterwards, with its size
  Reservations::Mode disk = Reservations::kGranted;
};

constexpr uintmax_t kSource = 1078 + 16 * 4;
constexpr uintmax_t kResult = 1078 + 8 * 2;

TEST(InjectedFaults, EachFailingOperationEndsWithItsReport) {
  const InjectedCase kCases[] = {
      {"emptying the target fails: drive not ready", {Op::kCreate, 1, Fault::kNotReady}, 71, 200,
       {{"in.bmp", kSource}}},
      {"opening the source fails", {Op::kOpenOrCreate, 1, Fault::kGeneralFailure}, 57, 300,
       {{"in.bmp", kSource}, {"out.bmp", 0}}},
      {"reading the source fails", {Op::kRead, 1, Fault::kGeneralFailure}, 57, 320,
       {{"in.bmp", kSource}, {"out.bmp", 0}}},
      {"creating the target fails: write-protected", {Op::kCreate, 2, Fault::kWriteProtected}, 70, 480,
       {{"in.bmp", kSource}, {"out.bmp", 0}}},
      {"the target reaches a write-protected disk at its close", {Op::kWrite, 1, Fault::kWriteProtected},
       70, 570, {{"in.bmp", kSource}, {"out.bmp", 0}}},
      {"writing the header block: write-protected, without reservations",
       {Op::kWrite, 1, Fault::kWriteProtected}, 70, 510, {{"in.bmp", kSource}, {"out.bmp", 0}},
       Reservations::kRefused},
      // Writes without reservations: header string, palette, two rows, then
      // the line clearing the temp name.
      {"full disk at the clearing line", {Op::kWrite, 5, Fault::kFullDisk}, 61, 240,
       {{"in.bmp", kSource}, {"out.bmp", kResult}, {"out.tmp", 1}}, Reservations::kRefused},
      {"the clearing line reaches a disk that is not ready at its close", {Op::kWrite, 2, Fault::kNotReady}, 71,
       250, {{"in.bmp", kSource}, {"out.bmp", kResult}, {"out.tmp", 0}}},
      {"the temp name cannot be made to clear it: drive not ready", {Op::kCreate, 3, Fault::kNotReady}, 71, 230,
       {{"in.bmp", kSource}, {"out.bmp", kResult}}},
      {"deleting the temp name fails", {Op::kRemove, 1, Fault::kGeneralFailure}, 57, 260,
       {{"in.bmp", kSource}, {"out.bmp", kResult}, {"out.tmp", 3}}},
      {"renaming the target to the temp name is refused", {Op::kRename, 1, Fault::kAccessDenied}, 75, 270,
       {{"in.bmp", kSource}, {"out.bmp", kResult}}},
      {"the final rename fails", {Op::kRename, 2, Fault::kGeneralFailure}, 57, 290,
       {{"in.bmp", kSource}, {"out.tmp", kResult}}},
  };
  for (const InjectedCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(16, 4));
    Reservations disk(host::RealFileSystem(), c.disk);
    FaultFiles faulty(disk);
    faulty.Add(c.plan);
    FakeConsole console;
    dos::Platform platform{faulty, console};
    const std::vector<std::string> args = {"/1", dir / "in.bmp", dir / "out.bmp"};
    EXPECT_EQ(edition_c::Run(platform, args), 0);
    EXPECT_EQ(faulty.fired(), 1);
    TerminalRun screen;
    RenderScreen(console.terminal, 25, 80, screen);
    EXPECT_EQ(ReportedError(screen), c.error) << screen.Screen();
    const std::vector<std::string> rows = ShownRows(screen);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), "Error " + std::to_string(c.error) + "  at pgm-ctr: " + std::to_string(c.at));
    std::map<std::string, uintmax_t> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      left[entry.path().filename().string()] = entry.file_size();
    }
    EXPECT_EQ(left, c.left);
  }
}

}  // namespace
}  // namespace haldup::testing
