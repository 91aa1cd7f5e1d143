// Runs of haldup-c that end early: with the data-error message, the size
// message, or the failure report; and the files each leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/edition_c/haldup_c.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

namespace fs = std::filesystem;

// Drives haldup-c through runs that stop early and checks both the text on the terminal and the
// exact set of files left in the scratch folder. Each case prepares a fresh folder and starts the
// program in it, then compares the last shown row and a name-to-size map against the expected
// values. The sizes show how far a run got: a target of 0 bytes was opened but never written, 1078
// means only the header block went out, and anything above that counts finished pixel rows. Two
// further tests pin where the failure report stands relative to the cursor.
constexpr uintmax_t kLink = static_cast<uintmax_t>(-1);

// Every name in dir with its size (kLink for a symbolic link).
std::map<std::string, uintmax_t> Sizes(const TempDir& dir) {
  std::map<std::string, uintmax_t> sizes;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // The link test comes first because is_regular_file and file_size follow links: a link to a
    // device would otherwise be recorded as 0, like an empty file. Directories also count as 0.
    sizes[entry.path().filename().string()] =
        entry.is_symlink() ? kLink : entry.is_regular_file() ? entry.file_size() : 0;
  }
  return sizes;
}

std::string Cut(const std::string& bytes, size_t length) { return bytes.substr(0, length); }

// Clears the write bit for the owner too, so call it after the file's content has been written.
void ReadOnly(const std::string& path) { ::chmod(path.c_str(), 0444); }

// An empty message selects the report check, and only then is error compared; the 0 in the message
// cases is never read.
struct FailureCase {
  const char* what;
  std::vector<std::string> args;
  DirStep setup;  // writes the files the run starts with
  std::string message;                        // the message shown, or "" for a report
  int error;                                  // the failure report's error number
  std::map<std::string, uintmax_t> left;      // every file afterwards, with its size
};

// 1078 header bytes plus 16 * 4 pixels, 1142 in all. The width is a multiple of 8, so one halving
// pass accepts it and yields 8 x 2.
const std::string kImage16x4 = MakeBmp(16, 4);

void WriteSource(const TempDir& dir, const std::string& bytes) { WriteFile(dir / "in.bmp", bytes); }

const std::vector<std::string> kOnePass = {"/1", "in.bmp", "out.bmp"};
const std::vector<std::string> kDoubleOnce = {"*1", "in.bmp", "out.bmp"};

// Expected sizes follow from the rows completed before the stop. Halving 16 x 4 with the source
// cut in row 3 has used two full rows, which give one target row of 8 bytes: 1078 + 8. Doubling a
// width of 4 cut in row 2 has turned one row into two of 8 bytes: 1078 + 8 * 2. In the "*2" case
// pass 1 makes 2048 x 2 and its result is left under the temp name, with no out.bmp beside it.
std::vector<FailureCase> Cases() {
  // 126 letters plus 4 for the extension. The target of that length is still created and filled;
  // the rename after pass 1 is what fails.
  const std::string long_target = std::string(126, 'a') + ".bmp";  // temp name: 130 characters
  return {
      {"target in a missing directory", {"/1", "in.bmp", "no/out.bmp"},
       [](const TempDir& d) { WriteSource(d, kImage16x4); }, "", 76, {{"in.bmp", kImage16x4.size()}}},
      {"read-only target", kOnePass,
       [](const TempDir& d) {
         WriteSource(d, kImage16x4);
         WriteFile(d / "out.bmp", "old");
         ReadOnly(d / "out.bmp");
       },
       "", 75, {{"in.bmp", kImage16x4.size()}, {"out.bmp", 3}}},
      {"missing source is created empty", {"/1", "none.bmp", "out.bmp"}, [](const TempDir&) {},
       kDataErrorText, 0, {{"none.bmp", 0}, {"out.bmp", 0}}},
      {"read-only source", kOnePass,
       [](const TempDir& d) {
         WriteSource(d, kImage16x4);
         ReadOnly(d / "in.bmp");
       },
       "", 75, {{"in.bmp", kImage16x4.size()}, {"out.bmp", 0}}},
      {"source one byte short of a header block", kOnePass,
       [](const TempDir& d) { WriteSource(d, Cut(kImage16x4, 1077)); }, kDataErrorText, 0,
       {{"in.bmp", 1077}, {"out.bmp", 0}}},
      {"4 bits per pixel", kOnePass,
       [](const TempDir& d) {
         std::string b = kImage16x4;
         // Offset 28 of a BMP file holds the bits per pixel. The edit keeps the length, so only
         // this field can cause the refusal.
         Put16(b, 28, 4);
         WriteSource(d, b);
       },
       kDataErrorText, 0, {{"in.bmp", kImage16x4.size()}, {"out.bmp", 0}}},
      {"pixel data at 54", kOnePass,
       [](const TempDir& d) {
         std::string b = kImage16x4;
         // Offset 10 holds where the pixel data starts. 54 is directly after the two headers, 14 +
         // 40 bytes, which leaves no room for a palette.
         Put32(b, 10, 54);
         WriteSource(d, b);
       },
       kDataErrorText, 0, {{"in.bmp", kImage16x4.size()}, {"out.bmp", 0}}},
      {"halving a width not a multiple of 8", kOnePass,
       [](const TempDir& d) { WriteSource(d, MakeBmp(12, 4)); }, kSizeText, 0,
       {{"in.bmp", 1078 + 48}, {"out.bmp", 0}}},
      // The temp name is first cleared after pass 1: a refusal before that
      // leaves a file of that name as it was.
      {"a file under the temp name survives a refusal in pass 1", kOnePass,
       [](const TempDir& d) {
         WriteSource(d, MakeBmp(12, 4));
         WriteFile(d / "out.tmp", "old");
       },
       kSizeText, 0, {{"in.bmp", 1078 + 48}, {"out.bmp", 0}, {"out.tmp", 3}}},
      {"second doubling pass refuses 2048", {"*2", "in.bmp", "out.bmp"},
       [](const TempDir& d) { WriteSource(d, MakeBmp(1024, 1)); }, kSizeText, 0,
       {{"in.bmp", 1078 + 1024}, {"out.tmp", 1078 + 2048 * 2}}},
      // A single-precision row counter stops counting at 2^24: more rows would
      // never end the loop.
      {"doubling more rows than the row counter counts", kDoubleOnce,
       [](const TempDir& d) { WriteSource(d, BmpHeader(8, 16777217 + 1)); }, kSizeText, 0,
       {{"in.bmp", 1078}, {"out.bmp", 0}}},
      {"halving 32768 wide", kOnePass, [](const TempDir& d) { WriteSource(d, BmpHeader(32768, 2)); },
       "", 6, {{"in.bmp", 1078}, {"out.bmp", 0}}},
      {"halving 32768 high", kOnePass, [](const TempDir& d) { WriteSource(d, BmpHeader(8, 32768)); },
       "", 6, {{"in.bmp", 1078}, {"out.bmp", 0}}},
      {"halving a negative width", kOnePass,
       [](const TempDir& d) { WriteSource(d, BmpHeader(-8, 2)); }, "", 5,
       {{"in.bmp", 1078}, {"out.bmp", 1078}}},
      {"doubling a negative width", kDoubleOnce,
       [](const TempDir& d) { WriteSource(d, BmpHeader(-8, 2)); }, "", 5,
       {{"in.bmp", 1078}, {"out.bmp", 1078}}},
      {"doubling a width below -16384", kDoubleOnce,
       [](const TempDir& d) { WriteSource(d, BmpHeader(-20000, 2)); }, "", 6,
       {{"in.bmp", 1078}, {"out.bmp", 1078}}},
      {"halving source cut inside its third row", kOnePass,
       [](const TempDir& d) { WriteSource(d, Cut(kImage16x4, 1078 + 16 * 2 + 5)); }, "", 5,
       {{"in.bmp", 1078 + 16 * 2 + 5}, {"out.bmp", 1078 + 8}}},
      {"doubling source cut inside its second row", kDoubleOnce,
       [](const TempDir& d) { WriteSource(d, Cut(MakeBmp(4, 3), 1078 + 4 + 1)); }, "", 5,
       {{"in.bmp", 1078 + 4 + 1}, {"out.bmp", 1078 + 8 * 2}}},
      {"halving too wide for the string space", kOnePass,
       [](const TempDir& d) { WriteSource(d, MakeBmp(32760, 2)); }, "", 14,
       {{"in.bmp", 1078 + 32760 * 2}, {"out.bmp", 1078}}},
      {"full disk", kOnePass,
       [](const TempDir& d) {
         WriteSource(d, kImage16x4);
         // Writes to /dev/full fail for lack of space, so the link gives a full disk without
         // filling one.
         fs::create_symlink("/dev/full", d / "out.bmp");
       },
       "", 61, {{"in.bmp", kImage16x4.size()}, {"out.bmp", kLink}}},
      {"rename to a temp name too long", {"/1", "in.bmp", long_target},
       [](const TempDir& d) { WriteSource(d, kImage16x4); }, "", 64,
       {{"in.bmp", kImage16x4.size()}, {long_target, 1078 + 16}}},
  };
}

TEST(Failures, MessageOrReportAndTheFilesLeft) {
  for (const FailureCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, since the file comparison would also see what an earlier case
    // left.
    TempDir dir;
    c.setup(dir);
    TerminalRun run = RunC(dir, c.args);
    // The status is 0 even when a failure report is shown, so only the screen tells the outcomes
    // apart.
    EXPECT_EQ(run.exit_status, 0);
    std::vector<std::string> rows = ShownRows(run);
    // Guards rows.back() below; a blank screen ends the whole test, not just this case.
    ASSERT_FALSE(rows.empty());
    if (c.message.empty()) {
      EXPECT_EQ(ReportedError(run), c.error) << run.Screen();
    } else {
      EXPECT_EQ(rows.back(), c.message) << run.Screen();
      // The message closes its row: the cursor waits at column 1 below it.
      EXPECT_EQ(run.cursor_row, static_cast<int>(rows.size()));
      EXPECT_EQ(run.cursor_col, 0);
    }
    // Compares whole maps, so an unexpected extra file fails the case as much as a missing one or
    // a wrong size.
    EXPECT_EQ(Sizes(dir), c.left);
  }
}

TEST(Failures, ReportFollowsAnEmptyRowWhenTheCursorWasInColumnOne) {
  TempDir dir;
  WriteFile(dir / "in.bmp", kImage16x4);
  TerminalRun run = RunC(dir, {"/1", "in.bmp", "no/out.bmp"});
  std::vector<std::string> rows = ShownRows(run);
  // The pipeline's line break, the report's own, then the report with the
  // cursor after its closing blank.
  ASSERT_EQ(rows.size(), 3u) << run.Screen();
  EXPECT_EQ(rows[0], "");
  EXPECT_EQ(rows[1], "");
  EXPECT_EQ(ReportedError(run), 76);
  EXPECT_EQ(run.cursor_row, 2);
  // The row text comes without its trailing blank, hence the 1 added for it.
  EXPECT_EQ(run.cursor_col, static_cast<int>(rows[2].size()) + 1);
}

TEST(Failures, ReportAfterAProgressRowStandsOnTheNextRow) {
  TempDir dir;
  // Two whole rows and 5 bytes of the third: one of the two target rows is done, which gives the
  // 50 % below.
  WriteFile(dir / "in.bmp", Cut(kImage16x4, 1078 + 16 * 2 + 5));
  TerminalRun run = RunC(dir, {"/1", "in.bmp", "out.bmp"});
  std::vector<std::string> rows = ShownRows(run);
  ASSERT_EQ(rows.size(), 3u) << run.Screen();
  EXPECT_EQ(rows[1], " 50 %");
  EXPECT_EQ(ReportedError(run), 5);
}

}  // namespace
}  // namespace haldup::testing
