// Console operations on a real pseudo-terminal, rendered: what a user sees of
// number texts, the wrap and tab rules, column moves, the start-up messages and
// the failure report, in light grey on black.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/terminal.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

// Runs the console driver as a separate program, one operation per argument, and checks the screen
// its output leaves. Most tests go through Show, which gives the driver a pseudo-terminal and
// returns the rendered rows, cell colours, cursor and raw bytes; the last one runs it without a
// terminal and compares the bytes themselves. Rendered rows and cursor positions count from 0,
// while the tab and column operations count from 1.
constexpr int kLightGrey = 7;
constexpr int kBlack = 0;

TerminalRun Show(const std::vector<std::string>& ops, TerminalOptions options = {}) {
  return RunInTerminal(BinaryPath("c_runtime_console_driver"), ops, options);
}

// A number prints as a blank or minus sign, its digits and a closing blank. Thus 100 and 7 take 5
// + 3 = 8 cells and leave the cursor at column 8, though the expected row text omits the last
// blank.
TEST(RuntimeTerminal, NumberTextsAndTheirColours) {
  TerminalRun run = Show({"num=50", "num=0", "num=-3", "break", "num=100", "num=7"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.rows[0], " 50  0 -3");
  EXPECT_EQ(run.rows[1], " 100  7");
  for (int col = 0; col < 9; ++col) {
    EXPECT_EQ(run.cells[0][col].fg, kLightGrey) << col;
    EXPECT_EQ(run.cells[0][col].bg, kBlack) << col;
  }
  EXPECT_EQ(run.cursor_row, 1);
  EXPECT_EQ(run.cursor_col, 8) << "after the blank that ends the last number";
  EXPECT_NE(run.raw.rfind("\x1b[0m"), std::string::npos) << "colours reset at the end";
}

// The screen is 80 columns wide. A text that does not fit moves to the next row whole: 75 + 10
// passes 80, so the ten digits start row 1. Codes 13 and 10 each start a new row by themselves,
// and code 9 moves on to the next multiple of 8, putting "d" in cell 8.
TEST(RuntimeTerminal, TextWrapTabAndColumnMove) {
  struct Case {
    const char* what;
    std::vector<std::string> ops;
    std::vector<std::string> rows;  // the first rows of the screen
    int cursor_row, cursor_col;
  } cases[] = {
      {"a text that would pass the edge starts a new row",
       {"text=" + std::string(75, '.'), "text=0123456789"}, {std::string(75, '.'), "0123456789"}, 1, 10},
      {"a text that fills the row moves the cursor down",
       {"text=" + std::string(80, '.')}, {std::string(80, '.'), ""}, 1, 0},
      {"tab to column 20", {"text=ab", "tab=20", "text=X"}, {std::string(19 - 2, ' ').insert(0, "ab") + "X"}, 0, 20},
      {"tab behind the cursor breaks the line", {"text=abcdef", "tab=3", "text=X"}, {"abcdef", "  X"}, 1, 3},
      {"column move to 1 keeps the row's text", {"text=hello", "col=1", "text=J"}, {"Jello"}, 0, 1},
      {"column move forward", {"text=hello", "col=3", "text=X"}, {"heXlo"}, 0, 3},
      {"codes 13, 10 and 9", {"text=a\rb\nc\td"}, {"a", "b", "c       d"}, 2, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TerminalRun run = Show(c.ops);
    for (size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(run.rows[r], c.rows[r]) << "row " << r;
    EXPECT_EQ(run.cursor_row, c.cursor_row);
    EXPECT_EQ(run.cursor_col, c.cursor_col);
  }
}

// Each message ends the run, so "never" must not show. With both memory and co-processor lacking
// only the memory message appears, which fixes the order of the checks.
TEST(RuntimeTerminal, StartUpMessagesAtTheCursorWithoutALineBreak) {
  struct Case {
    std::vector<std::string> ops;
    std::string message;
  } cases[] = {
      {{"dos=1", "text=never"}, "Requires DOS #2.XX/3.XX"},
      {{"mem=0", "fpu=0"}, kNoMemoryText},
      {{"fpu=0"}, "Missing numeric co-processor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TerminalRun run = Show(c.ops);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.Screen(), c.message);
    EXPECT_EQ(run.cursor_row, 0);
    EXPECT_EQ(run.cursor_col, static_cast<int>(c.message.size()));
    EXPECT_EQ(run.cells[0][0].fg, kLightGrey);
  }
}

TEST(RuntimeTerminal, FailureReportOnItsOwnRowThenTheEnd) {
  TerminalOptions apart;
  apart.stdout_apart = true;
  TerminalRun run = Show({"text=50%", "fail=53@567", "text=never"}, apart);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.Screen(), "50%\nError 53  at pgm-ctr: 567");
  EXPECT_EQ(run.cursor_row, 1);
  EXPECT_EQ(run.cursor_col, 26) << "after the report's last blank, no line break";
  EXPECT_EQ(run.out, "") << "nothing goes to standard output";

  // The report breaks the line even when the cursor already stands at the start of a row, hence
  // the empty row.
  TerminalRun in_column_one = Show({"text=row", "break", "fail=14@3"});
  EXPECT_EQ(in_column_one.Screen(), "row\n\nError 14  at pgm-ctr: 3") << "an empty row above";
}

TEST(RuntimeTerminal, WithoutATerminalTheScreenIsStandardError) {
  TempDir dir;
  ProcessResult result = RunProcess(BinaryPath("c_runtime_console_driver"), {"num=5", "fail=5@9"}, dir.path());
  EXPECT_EQ(result.exit_status, 0);
  // Without a terminal the line break is a carriage return and line feed, no colour codes are
  // written, and the closing blanks that rendered rows omit can be seen.
  EXPECT_EQ(result.err, " 5 \r\nError 5  at pgm-ctr: 9 ");
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace haldup::testing
