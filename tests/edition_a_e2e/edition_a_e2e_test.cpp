// haldup-a as a user runs it: arguments and input files in, exact standard
// output, exit status and files afterwards out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/edition_a_e2e/edition_a_tables.h"
#include "tests/support/bmp.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/progress.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

using namespace edition_a_table;

ProcessResult RunA(const TempDir& dir, const std::vector<std::string>& args) {
  return RunProcess(BinaryPath(Edition::kA.program), args, dir.path());
}

TEST(EditionA, RunsAsTheTableSays) {
  for (const EditionARunCase& c : EditionARunTable()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.setup) c.setup(dir);
    std::string source_before = FileExists(dir / c.args[1]) ? ReadFile(dir / c.args[1]) : "";
    ProcessResult r = RunA(dir, c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, c.status);
    if (c.check) c.check(dir);
    // The user's source is never changed.
    if (!source_before.empty()) {
      EXPECT_EQ(ReadFile(dir / c.args[1]), source_before);
    }
  }
}

TEST(EditionA, KeepsEveryOtherHeaderByteOfTheSource) {
  TempDir dir;
  std::string source = MakeBmp(8, 4);
  // The palette is 256 entries of 4 bytes, from offset 54 up to 1078. Varied values make a palette
  // that was replaced or shifted visible.
  for (size_t i = 54; i < 1078; ++i) source[i] = static_cast<char>(i * 13);  // palette
  source[38] = 0x12;                                                           // resolution
  WriteFile(dir / "in.bmp", source);
  ASSERT_EQ(RunA(dir, {"/1", "in.bmp", "out.bmp"}).exit_status, 0);
  std::string target = ReadFile(dir / "out.bmp");
  for (size_t i = 0; i < 1078; ++i) {
    // These ranges depend on the image size: the file size at 2 to 5, width and height at 18 to
    // 25, and the size of the pixel data at 34 to 37. Each other byte must be copied.
    bool derived = (i >= 2 && i < 6) || (i >= 18 && i < 26) || (i >= 34 && i < 38);
    if (!derived) {
      ASSERT_EQ(target[i], source[i]) << "byte " << i;
    }
  }
}

TEST(EditionA, RowsPastTheEndOfAShortSourceRepeatTheLastRead) {
  // 2 x 4 source holding only its first row: the pass still writes every row,
  // and the unread rows keep what the buffers held.
  TempDir dir;
  // Each row has its own value: row 0 is 40, row 1 is 80, and so on, so the result tells which row
  // a pixel came from.
  std::string source = MakeBmp(2, 4, [](int, int y) { return static_cast<uint8_t>(40 * (y + 1)); });
  // The cut keeps the 1078 bytes before the pixels and the first row of two pixels, while the
  // header still promises four rows.
  WriteFile(dir / "in.bmp", source.substr(0, 1078 + 2));
  ProcessResult r = RunA(dir, {"*1", "in.bmp", "out.bmp"});
  EXPECT_EQ(r.out, Progress(4));
  // Doubling 2 x 4 gives 4 x 8, or 32 pixels. All of them are 0x28, the 40 of row 0, because the
  // later reads bring no new bytes.
  EXPECT_EQ(Pixels(ReadFile(dir / "out.bmp")), std::string(8 * 4, '\x28'));
}

// The pixels a pass makes of a source whose rows (the bytes from 1078 on) may
// stop short of w x h: each read takes the bytes the file still holds into
// its row buffer and leaves the rest of the buffer as the read before left it
// (zeros before the first). Halving reads rows 2r and 2r + 1 into a buffer
// each, doubling every row into one.
std::string PassPixels(const std::string& rows, int w, int h, bool halving) {
  std::string buffers[2] = {std::string(static_cast<size_t>(w), '\0'), std::string(static_cast<size_t>(w), '\0')};
  std::string seen;
  for (int y = 0; y < h; ++y) {
    std::string& buffer = buffers[halving ? y % 2 : 0];
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(w);
    if (at < rows.size()) {
      const size_t n = std::min(buffer.size(), rows.size() - at);
      buffer.replace(0, n, rows, at, n);
    }
    seen += buffer;
  }
  return halving ? HalvedPixels(seen, w, h) : DoubledPixels(seen, w, h);
}

// A source that passes its checks but ends before its last row: every row is
// still written and shown (the rows past the end repeat bytes read before),
// but the run ends with 255, also when a later pass goes on from the pass's
// full-sized result. A source of exactly 1078 + w x h bytes is whole.
TEST(EditionA, ASourceShorterThanItsRowsEndsWith255) {
  for (const EditionAShortCase& c : EditionAShortTable()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string source = EditionAShortSource(c);
    WriteFile(dir / "in.bmp", source);
    const bool halving = c.op[0] == '/';
    int w = c.w, h = c.h;
    std::string rows = source.substr(1078), out;
    for (int pass = 1; pass <= c.op[1] - '0'; ++pass) {
      rows = PassPixels(rows, w, h, halving);
      out += Progress(halving ? h / 2 : h);
      w = halving ? w / 2 : w * 2;
      h = halving ? h / 2 : h * 2;
    }
    ProcessResult r = RunA(dir, {c.op, "in.bmp", "out.bmp"});
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
    Image(dir, "out.bmp", w, h);
    EXPECT_TRUE(Pixels(ReadFile(dir / "out.bmp")) == rows) << "the result's rows differ";
    Absent(dir, "out.tmp");
    EXPECT_TRUE(ReadFile(dir / "in.bmp") == source) << "the source changed";
  }
}

// A run started with its standard streams closed: the files it opens must not
// take their places, or the progress texts would land in the source or the
// target.
TEST(EditionA, ClosedStandardStreamsReceiveNoFileBytes) {
  TempDir dir;
  const std::string source = MakeBmp(8, 8);
  WriteFile(dir / "in.bmp", source);
  ASSERT_EQ(RunA(dir, {"/2", "in.bmp", "want.bmp"}).exit_status, 0);
  std::vector<std::string> shell = {"-c", "exec \"$@\" /2 in.bmp out.bmp <&- >&- 2>&-", "sh"};
  for (const std::string& word : ProgramCommand(Edition::kA.program)) shell.push_back(word);
  ProcessResult r = RunProcess("/bin/sh", shell, dir.path());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_TRUE(ReadFile(dir / "in.bmp") == source) << "the source changed";
  EXPECT_TRUE(ReadFile(dir / "out.bmp") == ReadFile(dir / "want.bmp")) << "the result differs";
}

TEST(EditionA, ResultsOpenInARealDecoder) {
  // Debian's package installs the program under its own name, with identify as
  // an alternative that something else on the machine may stand in for.
  std::string identify = "/usr/bin/identify-im6.q16";
  if (access(identify.c_str(), X_OK) != 0) identify = "/usr/bin/identify";
  // Without the decoder there is nothing to compare with, so the test is skipped instead of
  // failing on such a machine.
  if (access(identify.c_str(), X_OK) != 0) GTEST_SKIP() << "ImageMagick's identify is not installed";
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(64, 48));
  ASSERT_EQ(RunA(dir, {"/1", "in.bmp", "half.bmp"}).exit_status, 0);
  // Both runs start from the same source, so the doubling does not build on the halving: 64 x 48
  // gives 32 x 24 and 128 x 96.
  ASSERT_EQ(RunA(dir, {"*1", "in.bmp", "double.bmp"}).exit_status, 0);
  ProcessResult half = RunProcess(identify, {"-format", "%w %h", "half.bmp"}, dir.path());
  ProcessResult twice = RunProcess(identify, {"-format", "%w %h", "double.bmp"}, dir.path());
  EXPECT_EQ(half.out, "32 24");
  EXPECT_EQ(twice.out, "128 96");
}

}  // namespace
}  // namespace haldup::testing
