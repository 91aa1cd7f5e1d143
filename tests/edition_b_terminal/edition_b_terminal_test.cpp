// haldup-b as a user sees it at a terminal: its texts on the screen, never on
// standard output, which holds the failure report and nothing else; real
// faults that the host makes on demand; and Ctrl-C in a long run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/edition_b_terminal/edition_b_terminal_tables.h"
#include "tests/support/bmp.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/progress.h"
#include "tests/support/terminal.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

const std::string kProgram = BinaryPath(Edition::kB.program);

// One pass over `rows` rows as the terminal receives it.
std::string PassOnScreen(int rows) { return ExpectedPass(Edition::kB, rows); }

class EditionBTerminal : public ::testing::Test {
 protected:
  void SetUp() override { options_.cwd = dir_.path(); }

  TempDir dir_;
  TerminalOptions options_;
};

TEST_F(EditionBTerminal, ARunShowsOneRoundedProgressLinePerPassOnTheScreenOnly) {
  ASSERT_TRUE(WriteFile(dir_ / "in.bmp", MakeBmp(64, 48)));
  for (bool apart : {false, true}) {
    SCOPED_TRACE(apart ? "stdout apart" : "stdout on the terminal");
    options_.stdout_apart = apart;
    TerminalRun t = RunInTerminal(kProgram, {"/3", "in.bmp", "out.bmp"}, options_);
    EXPECT_EQ(t.exit_status, 0);
    EXPECT_EQ(t.out, "");
    EXPECT_EQ(t.raw, kBlinkOff + PassOnScreen(24) + PassOnScreen(12) + PassOnScreen(6));
    EXPECT_EQ(t.Screen(), "100%\n100%\n100%");
    EXPECT_EQ(t.cursor_row, 3);
    EXPECT_EQ(t.cursor_col, 0);
    // The terminal's own colours, without blinking.
    EXPECT_EQ(t.cells[0][0].fg, -1);
    EXPECT_EQ(t.cells[0][0].bg, -1);
    EXPECT_FALSE(t.cells[0][0].blink);
    EXPECT_EQ(ParseBmp(ReadFile(dir_ / "out.bmp")).width, 8);
    EXPECT_FALSE(FileExists(dir_ / "out.tmp"));
  }
}

TEST_F(EditionBTerminal, TheUsageScreenAndTheMessagesGoToTheScreen) {
  ASSERT_TRUE(WriteFile(dir_ / "wide.bmp", MakeBmp(2050, 2)));
  options_.stdout_apart = true;
  TerminalRun usage = RunInTerminal(kProgram, {"/1", "in.bmp"}, options_);
  EXPECT_EQ(usage.exit_status, 0);
  EXPECT_EQ(usage.out, "");
  EXPECT_EQ(usage.Screen(), UsageOnScreen(Edition::kB));
  EXPECT_EQ(usage.cursor_row, 7);

  TerminalRun size = RunInTerminal(kProgram, {"/1", "wide.bmp", "out.bmp"}, options_);
  EXPECT_EQ(size.exit_status, 0);
  EXPECT_EQ(size.out, "");
  EXPECT_EQ(size.Screen(), kSizeText);
  EXPECT_EQ(size.cursor_row, 1);
  EXPECT_EQ(size.cursor_col, 0);
  EXPECT_FALSE(FileExists(dir_ / "out.bmp"));
}

TEST_F(EditionBTerminal, RealFaultsEndTheRunWithTheReportOnStandardOutput) {
  for (const EditionBFaultCase& c : EditionBFaultTable()) {
    SCOPED_TRACE(c.name);
    // Standard output apart: it holds the report and nothing else, and the
    // screen keeps what came before.
    {
      TempDir dir;
      c.setup(dir);
      TerminalOptions options;
      options.cwd = dir.path();
      options.stdout_apart = true;
      TerminalRun t = RunInTerminal(kProgram, c.args, options);
      EXPECT_EQ(t.exit_status, EditionBFaultCode(c.report));
      EXPECT_EQ(t.out, c.report + "\r\n");
      EXPECT_EQ(t.Screen(), c.screen);
      if (c.check) c.check(dir);
    }
    // Standard output on the terminal: the report starts where the cursor
    // stands, on the progress text's line.
    {
      TempDir dir;
      c.setup(dir);
      TerminalOptions options;
      options.cwd = dir.path();
      TerminalRun t = RunInTerminal(kProgram, c.args, options);
      EXPECT_EQ(t.exit_status, EditionBFaultCode(c.report));
      EXPECT_EQ(t.Screen(), c.screen + c.report);
      EXPECT_EQ(t.cursor_row, 1);
    }
  }
}

TEST_F(EditionBTerminal, CtrlCEndsALongRunWith255AndLeavesTheFilesAsTheyStand) {
  // Long enough that most of it is still to come when the key arrives.
  constexpr int kRows = 16384;
  ASSERT_TRUE(WriteFile(dir_ / "in.bmp", MakeBmp(1024, kRows)));
  options_.stdout_apart = true;
  options_.interrupt_when = "\r1%";
  TerminalRun t = RunInTerminal(kProgram, {"*1", "in.bmp", "out.bmp"}, options_);
  ASSERT_TRUE(t.interrupted);
  ExpectDoublingEndedByCtrlC(t, dir_, kRows);
  // The "^C" is followed by a line end.
  EXPECT_EQ(t.raw.substr(t.raw.size() - 4), "^C\r\n");
}

}  // namespace
}  // namespace haldup::testing
