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

#include "tests/support/bmp.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/progress.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

// Each message on a fresh line, after a blank.
const std::string kDataError = "\r\n " + kDataErrorText + "\r\n";
const std::string kSizeMessage = "\r\n " + kSizeText + "\r\n";
const std::string kUsage = UsageText(Edition::kA);

// The progress texts of one pass of `rows` rows, and its line end: without a
// terminal, standard output holds no carriage returns.
std::string Progress(int rows) { return ExpectedPass(Edition::kA, rows, false); }

ProcessResult RunA(const TempDir& dir, const std::vector<std::string>& args) {
  return RunProcess(BinaryPath(Edition::kA.program), args, dir.path());
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  DirStep setup;
  std::string out;
  int status;
  DirStep check;  // the files afterwards
};

TEST(EditionA, RunsAsTheTableSays) {
  Case cases[] = {
      {"halving twice", {"/2", "in.bmp", "out.bmp"}, Source(64, 48), Progress(24) + Progress(12), 0,
       [](const TempDir& d) {
         Image(d, "out.bmp", 16, 12);
         Absent(d, "out.tmp");
       }},
      {"doubling an odd height", {"*1", "in.bmp", "out.bmp"}, Source(6, 3), Progress(3), 0,
       [](const TempDir& d) { Image(d, "out.bmp", 12, 6); }},
      {"nine halvings down to one row", {"/9", "in.bmp", "out"}, Source(4096, 512), [] {
         std::string s;
         for (int rows = 256; rows >= 1; rows /= 2) s += Progress(rows);
         return s;
       }(), 0, [](const TempDir& d) {
         Image(d, "out", 8, 1);
         Absent(d, "out.tmp");
       }},
      {"widest halving", {"/1", "in.bmp", "out.bmp"}, Source(4096, 2), Progress(1), 0,
       [](const TempDir& d) { Image(d, "out.bmp", 2048, 1); }},
      {"widest doubling", {"*1", "in.bmp", "out.bmp"}, Source(2048, 1), Progress(1), 0,
       [](const TempDir& d) { Image(d, "out.bmp", 4096, 2); }},
      {"halving too wide", {"/1", "in.bmp", "out.bmp"}, Source(4098, 2), kSizeMessage, 0,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"doubling too wide", {"*1", "in.bmp", "out.bmp"}, Source(2050, 1), kSizeMessage, 0,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"odd width", {"/1", "in.bmp", "out.bmp"}, Source(7, 2), kSizeMessage, 0, nullptr},
      {"odd height", {"/1", "in.bmp", "out.bmp"}, Source(8, 3), kSizeMessage, 0, nullptr},
      {"halving past the 16-bit row counter", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "in.bmp", MakeBmp(2, 32770).substr(0, 2000)); }, kSizeMessage, 0,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"halving the tallest source", {"/1", "in.bmp", "out.bmp"}, Source(2, 32768), Progress(16384), 0,
       [](const TempDir& d) { Image(d, "out.bmp", 1, 16384); }},
      {"doubling at the 16-bit row counter", {"*1", "in.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "in.bmp", MakeBmp(1, 32768).substr(0, 2000)); }, kSizeMessage, 0,
       nullptr},
      {"a negative width", {"*1", "in.bmp", "out.bmp"}, Source(-2, 4), kSizeMessage, 0,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"a zero height gives the header block alone", {"/1", "in.bmp", "out.bmp"}, Source(8, 0), "\r\n", 0,
       [](const TempDir& d) { Image(d, "out.bmp", 4, 0); }},
      {"the third doubling is too wide", {"*3", "in.bmp", "out.bmp"}, Source(1024, 1),
       Progress(1) + Progress(2) + kSizeMessage, 0,
       [](const TempDir& d) {
         Absent(d, "out.bmp");
         Image(d, "out.tmp", 4096, 4);
       }},
      {"the third halving meets an odd width", {"/3", "in.bmp", "out.bmp"}, Source(100, 100),
       Progress(50) + Progress(25) + kSizeMessage, 0,
       [](const TempDir& d) {
         Absent(d, "out.bmp");
         Image(d, "out.tmp", 25, 25);
       }},
      {"missing source; the old temp file is cleared", {"/1", "nope.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "out.tmp", "old"); }, kDataError, 0,
       [](const TempDir& d) {
         Absent(d, "out.tmp");
         Absent(d, "out.bmp");
       }},
      {"empty source", {"/1", "in.bmp", "out.bmp"}, [](const TempDir& d) { WriteFile(d / "in.bmp", ""); },
       kDataError, 0, nullptr},
      {"read-only source", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         chmod((d / "in.bmp").c_str(), 0444);
       },
       kDataError, 0, nullptr},
      {"24 bits per pixel", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         std::string b = MakeBmp(4, 4);
         b[28] = 24;
         WriteFile(d / "in.bmp", b);
       },
       kDataError, 0, nullptr},
      {"a source of 28 bytes", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "in.bmp", MakeBmp(4, 4).substr(0, 28)); }, kDataError, 0, nullptr},
      // A source refused by a message keeps 0, however short; a short pass
      // before the message does not.
      {"a short source of 24 bits per pixel", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         std::string b = MakeBmp(4, 4).substr(0, 1078 + 2);
         b[28] = 24;
         WriteFile(d / "in.bmp", b);
       },
       kDataError, 0, nullptr},
      {"a short source of an odd height", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "in.bmp", MakeBmp(8, 3).substr(0, 1078 + 4)); }, kSizeMessage, 0,
       nullptr},
      {"a short first pass, then an odd height", {"/2", "in.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "in.bmp", MakeBmp(4, 6).substr(0, 1078 + 4 * 5)); },
       Progress(3) + kSizeMessage, 255,
       [](const TempDir& d) {
         Absent(d, "out.bmp");
         Image(d, "out.tmp", 2, 3);
       }},
      {"a target that cannot be created", {"/1", "in.bmp", "nodir/out.bmp"}, Source(4, 4), Progress(2), 255,
       nullptr},
      {"a first pass that cannot create its target: pass 2 finds no temp file",
       {"/2", "in.bmp", "nodir/out.bmp"}, Source(8, 8), Progress(4) + kDataError, 255, nullptr},
      {"a full disk", {"/1", "in.bmp", "full.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         ASSERT_EQ(symlink("/dev/full", (d / "full.bmp").c_str()), 0);
       },
       Progress(2), 255, nullptr},
      {"a target that is a FIFO is not written and keeps its name", {"/2", "in.bmp", "pipe"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         mkfifo((d / "pipe").c_str(), 0644);
       },
       Progress(2) + kDataError, 255,
       [](const TempDir& d) {
         EXPECT_TRUE(FileExists(d / "pipe"));
         Absent(d, "pipe.tmp");
       }},
      {"a link under the temp name goes; the file it points to stays", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         WriteFile(d / "keep.txt", "precious");
         ASSERT_EQ(symlink("keep.txt", (d / "out.tmp").c_str()), 0);
       },
       Progress(2), 0,
       [](const TempDir& d) {
         Image(d, "out.bmp", 2, 2);
         Absent(d, "out.tmp");
         EXPECT_EQ(ReadFile(d / "keep.txt"), "precious");
       }},
      {"a dangling link under the temp name makes no file where it points", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         ASSERT_EQ(symlink("nowhere.txt", (d / "out.tmp").c_str()), 0);
       },
       Progress(2), 0,
       [](const TempDir& d) {
         Image(d, "out.bmp", 2, 2);
         Absent(d, "nowhere.txt");
       }},
      {"a read-only target keeps its bytes", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         WriteFile(d / "out.bmp", "old");
         chmod((d / "out.bmp").c_str(), 0444);
       },
       Progress(2), 255,
       [](const TempDir& d) {
         EXPECT_EQ(ReadFile(d / "out.bmp"), "old");
         Absent(d, "out.tmp");
       }},
      {"a longer old target loses its tail", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         WriteFile(d / "out.bmp", std::string(5000, 'x'));
       },
       Progress(2), 0, [](const TempDir& d) { Image(d, "out.bmp", 2, 2); }},
      {"wrong command line", {"/0", "in.bmp", "out.bmp"}, Source(4, 4), kUsage, 0,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"target is the source", {"/1", "in.bmp", "in.bmp"}, Source(4, 4), kUsage, 0, nullptr},
      {"target is the source by another name", {"/1", "in.bmp", "./in.bmp"}, Source(4, 4), kUsage, 0, nullptr},
      {"target is a link to the source", {"/1", "in.bmp", "ln.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         ASSERT_EQ(link((d / "in.bmp").c_str(), (d / "ln.bmp").c_str()), 0);
       },
       kUsage, 0, nullptr},
      {"source is the temp file", {"/1", "x.tmp", "x.bmp"}, Source(4, 4, "x.tmp"), kUsage, 0,
       [](const TempDir& d) { Image(d, "x.tmp", 4, 4); }},
      {"target is its own temp name", {"/1", "in.bmp", "x.tmp"}, Source(4, 4), kUsage, 0,
       [](const TempDir& d) { Absent(d, "x.tmp"); }},
  };
  for (const Case& c : cases) {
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
  for (size_t i = 54; i < 1078; ++i) source[i] = static_cast<char>(i * 13);  // palette
  source[38] = 0x12;                                                           // resolution
  WriteFile(dir / "in.bmp", source);
  ASSERT_EQ(RunA(dir, {"/1", "in.bmp", "out.bmp"}).exit_status, 0);
  std::string target = ReadFile(dir / "out.bmp");
  for (size_t i = 0; i < 1078; ++i) {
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
  std::string source = MakeBmp(2, 4, [](int, int y) { return static_cast<uint8_t>(40 * (y + 1)); });
  WriteFile(dir / "in.bmp", source.substr(0, 1078 + 2));
  ProcessResult r = RunA(dir, {"*1", "in.bmp", "out.bmp"});
  EXPECT_EQ(r.out, Progress(4));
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
  struct ShortCase {
    const char* name;
    const char* op;
    int w, h;
    int64_t kept;  // the source's bytes
    int status;
  };
  const ShortCase cases[] = {
      {"halving, cut inside the first row", "/1", 8, 6, 1078 + 3, 255},
      {"halving, cut between the rows of a block", "/1", 8, 6, 1078 + 3 * 8, 255},
      {"halving, cut between two blocks", "/1", 8, 6, 1078 + 2 * 8, 255},
      {"halving, one byte short in the last row", "/1", 8, 6, 1078 + 6 * 8 - 1, 255},
      {"halving, whole", "/1", 8, 6, 1078 + 6 * 8, 0},
      {"halving, cut past the first file buffer's worth", "/1", 1024, 512, 300000, 255},
      {"doubling, cut inside the first row", "*1", 8, 5, 1078 + 3, 255},
      {"doubling, cut between rows", "*1", 8, 5, 1078 + 2 * 8, 255},
      {"doubling, one byte short in the last row", "*1", 8, 5, 1078 + 5 * 8 - 1, 255},
      {"doubling, whole", "*1", 8, 5, 1078 + 5 * 8, 0},
      {"doubling, cut past the first file buffer's worth", "*1", 2048, 200, 300000, 255},
      {"halving twice, pass 1 cut short", "/2", 8, 8, 1078 + 3 * 8 + 5, 255},
      {"doubling twice, pass 1 cut short", "*2", 4, 3, 1078 + 4 + 2, 255},
      {"halving twice, whole", "/2", 8, 8, 1078 + 8 * 8, 0},
  };
  for (const ShortCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string source = MakeBmp(c.w, c.h).substr(0, static_cast<size_t>(c.kept));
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
  if (access(identify.c_str(), X_OK) != 0) GTEST_SKIP() << "ImageMagick's identify is not installed";
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(64, 48));
  ASSERT_EQ(RunA(dir, {"/1", "in.bmp", "half.bmp"}).exit_status, 0);
  ASSERT_EQ(RunA(dir, {"*1", "in.bmp", "double.bmp"}).exit_status, 0);
  ProcessResult half = RunProcess(identify, {"-format", "%w %h", "half.bmp"}, dir.path());
  ProcessResult twice = RunProcess(identify, {"-format", "%w %h", "double.bmp"}, dir.path());
  EXPECT_EQ(half.out, "32 24");
  EXPECT_EQ(twice.out, "128 96");
}

}  // namespace
}  // namespace haldup::testing
