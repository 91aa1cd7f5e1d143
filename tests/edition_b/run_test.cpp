// Edition B run in-process, as a table: the command line, the input files, the
// exit status, the exact screen text, and the files afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "edition_b/edition_b.h"
#include "host/files_wrapper.h"
#include "tests/support/argument_views.h"
#include "tests/support/bmp.h"
#include "tests/support/fake_console.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/progress.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

// Each message at the cursor, with no blank in front.
const std::string kDataError = kDataErrorText + "\r\n";
const std::string kSizeMessage = kSizeText + "\r\n";
const std::string kUsage = UsageText(Edition::kB);

// One pass over `rows` rows as the screen receives it.
std::string Progress(int rows) { return ExpectedPass(Edition::kB, rows); }

struct Outcome {
  int status;
  std::string screen;  // what the terminal received after the blink-off sequence
  std::string out;     // standard output
};

Outcome RunB(const std::vector<std::string>& args) {
  FakeConsole console;
  dos::Platform platform{host::RealFileSystem(), console};
  Outcome o;
  o.status = edition_b::Run(platform, Views(args));
  EXPECT_TRUE(console.break_caught);
  EXPECT_EQ(console.terminal.substr(0, kBlinkOff.size()), kBlinkOff);
  o.screen = console.terminal.substr(std::min(kBlinkOff.size(), console.terminal.size()));
  o.out = console.out;
  return o;
}

struct Case {
  const char* name;
  std::vector<std::string> args;  // names relative to the case's directory
  DirStep setup;
  std::string screen;
  DirStep check;
};

std::string WithBitCount(uint8_t bits) {
  std::string b = MakeBmp(4, 4);
  b[28] = static_cast<char>(bits);
  return b;
}

// The header block and the one byte after it, the first pixel of the source.
std::string HeaderRecordOnly(int32_t w, int32_t h) { return BmpHeader(w, h) + "\x5a"; }

TEST(EditionBRun, RunsAsTheTableSays) {
  const Case cases[] = {
      {"halving twice", {"/2", "in.bmp", "out.bmp"}, Source(64, 48), Progress(24) + Progress(12),
       [](const TempDir& d) {
         Image(d, "out.bmp", 16, 12);
         Absent(d, "out.tmp");
       }},
      {"eight rows", {"/1", "in.bmp", "out.bmp"}, Source(4, 16), Progress(8), nullptr},
      {"widest halving", {"/1", "in.bmp", "out.bmp"}, Source(2048, 2), Progress(1),
       [](const TempDir& d) { Image(d, "out.bmp", 1024, 1); }},
      {"widest doubling", {"*1", "in.bmp", "out.bmp"}, Source(1024, 1), Progress(1),
       [](const TempDir& d) { Image(d, "out.bmp", 2048, 2); }},
      {"halving the tallest source", {"/1", "in.bmp", "out.bmp"}, Source(2, 32768), Progress(16384),
       [](const TempDir& d) { Image(d, "out.bmp", 1, 16384); }},
      {"doubling the tallest source", {"*1", "in.bmp", "out.bmp"}, Source(1, 32768), Progress(32768),
       [](const TempDir& d) { Image(d, "out.bmp", 2, 65536); }},
      {"halving too wide", {"/1", "in.bmp", "out.bmp"}, Source(2050, 2), kSizeMessage,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"doubling 1025", {"*1", "in.bmp", "out.bmp"}, Source(1025, 1), kSizeMessage, nullptr},
      {"doubling 1026", {"*1", "in.bmp", "out.bmp"}, Source(1026, 1), kSizeMessage, nullptr},
      {"odd width", {"/1", "in.bmp", "out.bmp"}, Source(7, 2), kSizeMessage, nullptr},
      {"odd height", {"/1", "in.bmp", "out.bmp"}, Source(8, 3), kSizeMessage, nullptr},
      {"halving past the 16-bit rows", {"/1", "in.bmp", "out.bmp"},
       SourceBytes([] { return MakeBmp(2, 32770).substr(0, 2000); }), kSizeMessage, nullptr},
      {"doubling past the 16-bit rows", {"*1", "in.bmp", "out.bmp"},
       SourceBytes([] { return MakeBmp(1, 32769).substr(0, 2000); }), kSizeMessage, nullptr},
      {"a width below -16384", {"*1", "in.bmp", "out.bmp"},
       SourceBytes([] { return HeaderRecordOnly(-16385, 1); }), kSizeMessage, nullptr},
      {"a height below -16384", {"*1", "in.bmp", "out.bmp"},
       SourceBytes([] { return HeaderRecordOnly(4, -16385); }), kSizeMessage, nullptr},
      {"a source of one byte", {"/1", "in.bmp", "out.bmp"}, SourceBytes([] { return std::string("B"); }),
       kDataError, nullptr},
      {"a source of 1078 bytes", {"/1", "in.bmp", "out.bmp"},
       SourceBytes([] { return MakeBmp(4, 0); }), kDataError, nullptr},
      {"4 bits per pixel", {"/1", "in.bmp", "out.bmp"}, SourceBytes([] { return WithBitCount(4); }),
       kDataError, nullptr},
      {"pixel data elsewhere", {"/1", "in.bmp", "out.bmp"},
       SourceBytes([] {
         std::string b = MakeBmp(4, 4);
         b[10] = 0x37;  // bfOffBits 1079
         return b;
       }),
       kDataError, nullptr},
      {"the third doubling is too wide", {"*3", "in.bmp", "out.bmp"}, Source(512, 1),
       Progress(1) + Progress(2) + kSizeMessage,
       [](const TempDir& d) {
         Absent(d, "out.bmp");
         Image(d, "out.tmp", 2048, 4);
       }},
      {"the third halving meets an odd width", {"/3", "in.bmp", "out.bmp"}, Source(100, 100),
       Progress(50) + Progress(25) + kSizeMessage,
       [](const TempDir& d) {
         Absent(d, "out.bmp");
         Image(d, "out.tmp", 25, 25);
       }},
      {"an old temp file is cleared; an old target emptied", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         WriteFile(d / "out.tmp", "old");
         WriteFile(d / "out.bmp", std::string(5000, 'x'));
       },
       Progress(2),
       [](const TempDir& d) {
         Absent(d, "out.tmp");
         Image(d, "out.bmp", 2, 2);
       }},
      {"wrong command line", {"/0", "in.bmp", "out.bmp"}, Source(4, 4), kUsage,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"target is the source", {"/1", "in.bmp", "in.bmp"}, Source(4, 4), kUsage, nullptr},
      {"target is a link to the source", {"/1", "in.bmp", "ln.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         ASSERT_EQ(symlink((d / "in.bmp").c_str(), (d / "ln.bmp").c_str()), 0);
       },
       kUsage, nullptr},
      {"source is the temp file", {"/1", "x.tmp", "x.bmp"}, Source(4, 4, "x.tmp"), kUsage,
       [](const TempDir& d) { Image(d, "x.tmp", 4, 4); }},
      {"target is its own temp name", {"/1", "in.bmp", "x.tmp"}, Source(4, 4), kUsage,
       [](const TempDir& d) { Absent(d, "x.tmp"); }},
      // With no "." among its first 79 characters, a target and its temp name
      // name the same file.
      {"target is its own temp name at 79 characters", {"/1", "in.bmp", std::string(90, 'x')},
       Source(4, 4), kUsage, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.setup) c.setup(dir);
    std::vector<std::string> args{c.args[0], dir / c.args[1], dir / c.args[2]};
    const std::string source_before = ReadFile(args[1]);
    Outcome o = RunB(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.screen, c.screen);
    EXPECT_EQ(o.out, "");
    if (c.check) c.check(dir);
    EXPECT_EQ(ReadFile(args[1]), source_before);  // the user's source never changes
  }
}

// Zero and negative sizes: no pixel byte is written, so the target is the
// derived header block followed by the source's byte at offset 1078.
TEST(EditionBRun, EmptyRowsLeaveTheHeaderRecordAlone) {
  struct Empty {
    const char* op;
    int32_t w, h;
    std::string screen;
    int32_t new_w, new_h;
  };
  const Empty cases[] = {
      {"/1", 8, 0, "\r\n", 4, 0},
      {"*1", 8, -16384, "\r\n", 16, -32768},
      {"/1", -16384, -2, "\r\n", -8192, -1},
      {"/1", 0, 16, Progress(8), 0, 8},
      {"*1", -6, 3, Progress(3), -12, 6},
  };
  for (const Empty& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
    TempDir dir;
    WriteFile(dir / "in.bmp", HeaderRecordOnly(c.w, c.h));
    Outcome o = RunB({c.op, dir / "in.bmp", dir / "out.bmp"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.screen, c.screen);
    const std::string out = ReadFile(dir / "out.bmp");
    ASSERT_EQ(out.size(), 1079u);
    EXPECT_EQ(out[1078], '\x5a');
    BmpInfo info = ParseBmp(out);
    EXPECT_EQ(info.width, c.new_w);
    EXPECT_EQ(info.height, c.new_h);
    EXPECT_EQ(info.size_image, c.new_w * c.new_h);
    EXPECT_EQ(info.file_size, c.new_w * c.new_h + 1078);
  }
}

TEST(EditionBRun, NamesAreUsedCutTo79Characters) {
  TempDir dir;
  // Both names are longer than 79 characters; the files bear their first 79.
  const std::string stem = dir / "";
  const std::string source79 = stem + std::string(79 - stem.size(), 's');
  const std::string target = stem + "out.bmp" + std::string(80, 't');
  const std::string target79 = target.substr(0, 79);
  WriteFile(source79, MakeBmp(4, 4));
  Outcome o = RunB({"/1", source79 + "-ignored", target});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.screen, Progress(2));
  EXPECT_EQ(ParseBmp(ReadFile(target79)).width, 2);
  EXPECT_FALSE(FileExists(dir / "out.tmp"));
}

// A target name that denotes a named pipe is no file to write: the pass's
// create of the target refuses it (a run holding both ends of a pipe would
// wait for ever once it is full), and the pipe keeps its name.
TEST(EditionBRun, ATargetThatIsAPipeIsRefusedAndKeepsItsNode) {
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(4, 4));
  const std::string pipe = dir / "pipe.bmp";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
  // It fails before the screen shows anything.
  FakeConsole console;
  dos::Platform platform{host::RealFileSystem(), console};
  std::vector<std::string> args{"/1", dir / "in.bmp", pipe};
  EXPECT_EQ(edition_b::Run(platform, Views(args)), 5);
  EXPECT_EQ(console.out, "Runtime error 005 at 0000:0233.\r\n");
  EXPECT_EQ(console.terminal, "");
  struct stat st {};
  ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(EditionBRun, ABreakThatComesDuringAScreenWriteEndsTheRunAsTheWriteReturns) {
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(4, 16));
  FakeConsole console;
  int writes = 0;
  // Pressed while the third screen write (the second progress line) waits.
  console.on_terminal_write = [&](FakeConsole& c) {
    if (++writes == 3) c.break_pending = true;
  };
  dos::Platform platform{host::RealFileSystem(), console};
  std::vector<std::string> args{"/1", dir / "in.bmp", dir / "out.bmp"};
  EXPECT_EQ(edition_b::Run(platform, Views(args)), 255);
  EXPECT_EQ(console.terminal, kBlinkOff + "\r13%\r25%^C\r\n");
  EXPECT_EQ(console.input_discarded, 1);
  EXPECT_EQ(console.out, "");
  // Files as they stand: the target holds its header block and the two rows
  // done before that write; no further row was begun.
  EXPECT_EQ(ReadFile(dir / "out.bmp").size(), 1078u + 2 * 2);
}

TEST(EditionBRun, WithoutATerminalTheScreenIsStandardErrorWithoutEscapes) {
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(2, 6));
  FakeConsole console;
  console.has_terminal = false;
  dos::Platform platform{host::RealFileSystem(), console};
  std::vector<std::string> args{"/1", dir / "in.bmp", dir / "out.bmp"};
  EXPECT_EQ(edition_b::Run(platform, Views(args)), 0);
  EXPECT_EQ(console.err, "\r33%\r67%\r100%\r\n");
  EXPECT_EQ(console.out, "");
}


// The real files, with the break key pressed while the `nth` rename is made.
class BreakDuringRename final : public host::FileSystemWrapper {
 public:
  BreakDuringRename(FakeConsole& console, int nth) : FileSystemWrapper(host::RealFileSystem()), console_(console), nth_(nth) {}
  host::Result RenameNoReplace(std::string_view from, std::string_view to) override {
    host::Result r = FileSystemWrapper::RenameNoReplace(from, to);
    if (++renames_ == nth_) console_.break_pending = true;
    return r;
  }

 private:
  FakeConsole& console_;
  const int nth_;
  int renames_ = 0;
};

TEST(EditionBRun, ABreakDuringARenameEndsTheRunWith255AsTheRenameReturns) {
  // Nothing is written to the screen after the renames: the break is acted on
  // as each returns. The files are as that rename left them.
  struct RenameCase {
    int nth;
    const char* what;
    bool target_in_place;
  } cases[] = {
      {1, "the rename of the target to the temp name", false},
      {2, "the final rename", true},
  };
  for (const RenameCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(2, 6));
    FakeConsole console;
    BreakDuringRename files(console, c.nth);
    dos::Platform platform{files, console};
    std::vector<std::string> args{"/1", dir / "in.bmp", dir / "out.bmp"};
    EXPECT_EQ(edition_b::Run(platform, Views(args)), 255);
    EXPECT_EQ(console.terminal, kBlinkOff + "\r33%\r67%\r100%\r\n^C\r\n");
    EXPECT_EQ(FileExists(dir / "out.bmp"), c.target_in_place);
    EXPECT_EQ(FileExists(dir / "out.tmp"), !c.target_in_place);
  }
}

}  // namespace
}  // namespace haldup::testing
