// haldup-a as a user sees it at a terminal: the progress lines of a run, the
// texts that reach redirected output, and the usage screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/process.h"
#include "tests/support/progress.h"
#include "tests/support/terminal.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

const std::string kProgram = BinaryPath(Edition::kA.program);

// The progress texts of one pass over `rows` rows, as they reach standard
// output: the truncated percentage after each row, then the line end.
std::string PassTexts(int rows) { return ExpectedPass(Edition::kA, rows, false); }

// The same pass as the terminal receives it when stdout is the terminal too:
// a carriage return before each text.
std::string PassOnScreen(int rows) { return ExpectedPass(Edition::kA, rows); }

class EditionATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFile(dir_ / "in.bmp", MakeBmp(64, 48)));
    options_.cwd = dir_.path();
  }

  TempDir dir_;
  TerminalOptions options_;
};

TEST_F(EditionATerminal, ThreeHalvingPassesLeaveOneFullProgressLineEach) {
  TerminalRun t = RunInTerminal(kProgram, {"/3", "in.bmp", "out.bmp"}, options_);
  EXPECT_EQ(t.exit_status, 0);
  EXPECT_EQ(t.Screen(), "100%\n100%\n100%");
  EXPECT_EQ(t.cursor_row, 3);
  EXPECT_EQ(t.cursor_col, 0);
  // Every progress text starts back at column 1, so the last one covers the
  // others; each ends in a blank that the screen cannot show.
  EXPECT_EQ(t.raw, PassOnScreen(24) + PassOnScreen(12) + PassOnScreen(6));

  BmpInfo out = ParseBmp(ReadFile(dir_ / "out.bmp"));
  EXPECT_EQ(out.width, 8);
  EXPECT_EQ(out.height, 6);
  EXPECT_FALSE(FileExists(dir_ / "out.tmp"));
}

TEST_F(EditionATerminal, RedirectedStdoutHoldsOnlyTheTextsAndTheTerminalOnlyTheReturns) {
  options_.stdout_apart = true;
  TerminalRun t = RunInTerminal(kProgram, {"/3", "in.bmp", "out.bmp"}, options_);
  EXPECT_EQ(t.exit_status, 0);
  EXPECT_EQ(t.out, PassTexts(24) + PassTexts(12) + PassTexts(6));
  // One carriage return per progress text, nothing else.
  EXPECT_EQ(t.raw, std::string(24 + 12 + 6, '\r'));
  EXPECT_EQ(t.Screen(), "");
  EXPECT_EQ(t.cursor_row, 0);
  EXPECT_EQ(t.cursor_col, 0);
}

TEST_F(EditionATerminal, WithoutATerminalStdoutHoldsThePlainTexts) {
  ASSERT_TRUE(WriteFile(dir_ / "six.bmp", MakeBmp(2, 6)));
  ProcessResult r = RunProcess(kProgram, {"/1", "six.bmp", "three.bmp"}, dir_.path());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "33% 66% 100% \r\n");
  EXPECT_EQ(r.err, "");
}

// A pipe on standard output receives the texts byte for byte as they have
// always been, whether or not the run has a terminal beside it: two passes,
// then a size message (the third pass meets a height of 3).
TEST_F(EditionATerminal, APipeReceivesTheSameBytesWithOrWithoutATerminal) {
  ASSERT_TRUE(WriteFile(dir_ / "twelve.bmp", MakeBmp(4, 12)));
  const std::string expected =
      "16% 33% 50% 66% 83% 100% \r\n"
      "33% 66% 100% \r\n" +
      MessageLineOfA(kSizeText);

  ProcessResult alone = RunProcess(kProgram, {"/3", "twelve.bmp", "out.bmp"}, dir_.path());
  EXPECT_EQ(alone.exit_status, 0);
  EXPECT_EQ(alone.out, expected);
  EXPECT_EQ(alone.err, "");

  options_.stdout_apart = true;
  TerminalRun beside = RunInTerminal(kProgram, {"/3", "twelve.bmp", "out.bmp"}, options_);
  EXPECT_EQ(beside.exit_status, 0);
  EXPECT_EQ(beside.out, expected);
  EXPECT_EQ(beside.raw, std::string(6 + 3, '\r'));
}

TEST_F(EditionATerminal, UsageScreenShowsSevenLines) {
  TerminalRun t = RunInTerminal(kProgram, {}, options_);
  EXPECT_EQ(t.exit_status, 0);
  EXPECT_EQ(t.Screen(), UsageOnScreen(Edition::kA));
  EXPECT_EQ(t.cursor_row, 7);
  EXPECT_EQ(t.cursor_col, 0);
}

}  // namespace
}  // namespace haldup::testing
