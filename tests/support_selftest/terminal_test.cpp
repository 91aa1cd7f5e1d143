// The pseudo-terminal runner and its screen: what the child finds (a
// controlling terminal, its size, raw output, Ctrl-C) and what the renderer
// reports (text, colours, blinking, cursor).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/terminal.h"

namespace haldup::testing {
namespace {

TerminalRun Sh(const std::string& script, TerminalOptions options = {}) {
  return RunInTerminal("/bin/sh", {"-c", script}, options);
}

TEST(RunInTerminal, ShowsTheBytesUnprocessed) {
  // A bare LF only moves down: the terminal adds no CR (output processing off).
  TerminalRun t = Sh("printf 'one\\r\\ntwo\\nthree\\r\\n'; exit 4");
  EXPECT_EQ(t.exit_status, 4);
  EXPECT_EQ(t.raw, "one\r\ntwo\nthree\r\n");
  EXPECT_EQ(t.Screen(), "one\ntwo\n   three");
  ASSERT_EQ(t.rows.size(), 25u);
  EXPECT_EQ(t.rows[3], "");
  EXPECT_EQ(t.cursor_row, 3);
  EXPECT_EQ(t.cursor_col, 0);
}

TEST(RunInTerminal, GivesTheChildAControllingTerminalOfTheGivenSize) {
  TerminalOptions options;
  options.rows = 30;
  options.cols = 100;
  TerminalRun t = Sh("stty size; printf '%s' \"$TERM\"; test -t 0 && test -t 2 && printf ' tty' >/dev/tty", options);
  EXPECT_EQ(t.exit_status, 0);
  // stty ends its line with a bare LF, which the raw terminal does not turn
  // into CR LF.
  EXPECT_EQ(t.Screen(), "30 100\n      xterm tty");
  EXPECT_EQ(t.cells.size(), 30u);
  EXPECT_EQ(t.cells[0].size(), 100u);
}

TEST(RunInTerminal, CapturesStdoutApartFromTheScreen) {
  TerminalOptions options;
  options.stdout_apart = true;
  TerminalRun t = Sh("printf 'to stdout\\r\\n'; printf 'to tty' >/dev/tty; printf ' to stderr' >&2", options);
  EXPECT_EQ(t.exit_status, 0);
  EXPECT_EQ(t.out, "to stdout\r\n");
  EXPECT_EQ(t.Screen(), "to tty to stderr");
}

TEST(RunInTerminal, CtrlCInterruptsTheForegroundProgram) {
  TerminalOptions options;
  options.interrupt_when = "ready";
  TerminalRun t = Sh("printf 're'; printf 'ady'; exec sleep 30", options);
  EXPECT_TRUE(t.interrupted);
  EXPECT_EQ(t.exit_status, 128 + 2);
  EXPECT_EQ(t.Screen(), "ready");
}

TEST(RunInTerminal, SendsNoCtrlCWhenTheTextNeverShows) {
  TerminalOptions options;
  options.interrupt_when = "never";
  TerminalRun t = Sh("printf 'done'", options);
  EXPECT_FALSE(t.interrupted);
  EXPECT_EQ(t.exit_status, 0);
}

TEST(RunInTerminal, KillsAndFailsOnTimeoutButStillRenders) {
  TerminalOptions options;
  options.timeout_ms = 1000;
  TerminalRun t;
  EXPECT_NONFATAL_FAILURE(t = Sh("printf 'shown'; exec sleep 30", options), "timed out after 1000 ms");
  EXPECT_EQ(t.exit_status, 128 + 9);
  EXPECT_EQ(t.Screen(), "shown");
}

TEST(RenderScreen, ReportsColoursBlinkingAndDefaults) {
  TerminalRun t;
  RenderScreen("\x1b[37;40mA\x1b[5;31;44mB\x1b[25;92;103mC\x1b[0mD\x1b[1;7mE", 2, 10, t);
  struct Expect {
    char32_t ch;
    int fg, bg;
    bool blink, bold, reverse;
  } expected[] = {{U'A', 7, 0, false, false, false},  {U'B', 1, 4, true, false, false},
                  {U'C', 10, 11, false, false, false}, {U'D', -1, -1, false, false, false},
                  {U'E', -1, -1, false, true, true},   {U' ', -1, -1, false, false, false}};
  for (int c = 0; c < 6; ++c) {
    const Cell& cell = t.cells[0][static_cast<size_t>(c)];
    const Expect& e = expected[c];
    EXPECT_EQ(cell.ch, e.ch) << "column " << c;
    EXPECT_EQ(cell.fg, e.fg) << "column " << c;
    EXPECT_EQ(cell.bg, e.bg) << "column " << c;
    EXPECT_EQ(cell.blink, e.blink) << "column " << c;
    EXPECT_EQ(cell.bold, e.bold) << "column " << c;
    EXPECT_EQ(cell.reverse, e.reverse) << "column " << c;
  }
  // The blank left after SGR 0 and the text's own spaces: trailing blanks go.
  EXPECT_EQ(t.rows[0], "ABCDE");
}

TEST(RenderScreen, MapsDirectColoursToTheNearestBasicColour) {
  TerminalRun t;
  RenderScreen("\x1b[38;2;250;70;60;48;2;0;0;1mX", 1, 4, t);
  EXPECT_EQ(t.cells[0][0].fg, 9);
  EXPECT_EQ(t.cells[0][0].bg, 0);
}

TEST(RenderScreen, HandlesUtf8WideCharactersWrapAndScroll) {
  TerminalRun t;
  // Row 0 gets a wide character; "abcdef" wraps at 4 columns; the last
  // line end scrolls the first row off the 3-row screen.
  RenderScreen("\xe4\xb8\xad\xc3\xa9\r\nabcdef\r\nx", 3, 4, t);
  EXPECT_EQ(t.rows, (std::vector<std::string>{"abcd", "ef", "x"}));
  TerminalRun w;
  RenderScreen("\xe4\xb8\xad\xc3\xa9", 1, 4, w);
  EXPECT_EQ(w.rows[0], "\xe4\xb8\xad\xc3\xa9");
  EXPECT_EQ(w.cells[0][0].ch, U'\u4e2d');
  EXPECT_EQ(w.cells[0][1].ch, U'\0');
  EXPECT_EQ(w.cells[0][2].ch, U'\u00e9');
  EXPECT_EQ(w.cursor_col, 3);
  // A row filled to its last column leaves the cursor there, on that row,
  // until the next character wraps.
  TerminalRun full;
  RenderScreen("abcd", 2, 4, full);
  EXPECT_EQ(full.cursor_row, 0);
  EXPECT_EQ(full.cursor_col, 3);
}

}  // namespace
}  // namespace haldup::testing
