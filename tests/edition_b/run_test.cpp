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
#include "tests/edition_b/edition_b_tables.h"
#include "tests/support/argument_views.h"
#include "tests/support/bmp.h"
#include "tests/support/fake_console.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/progress.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

using namespace edition_b_table;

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

TEST(EditionBRun, RunsAsTheTableSays) {
  for (const EditionBRunCase& c : EditionBRunTable()) {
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
  for (const EditionBEmptyRowsCase& c : EditionBEmptyRowsTable()) {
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
