// What a user at a terminal sees of a long run while it is still working.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/holding_console.h"
#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace haldup::testing {
namespace {

// The number of a progress line that is exactly `before`, digits, `after`;
// -1 for any other line.
int ShownNumber(std::string_view line, std::string_view before, std::string_view after) {
  if (!line.starts_with(before) || !line.ends_with(after)) return -1;
  line.remove_prefix(before.size());
  if (line.size() < after.size() + 1 || line.size() > after.size() + 3) return -1;
  line.remove_suffix(after.size());
  int number = 0;
  for (char digit : line) {
    if (digit < '0' || digit > '9') return -1;
    number = number * 10 + (digit - '0');
  }
  return number;
}

// The number of the last progress text written whole in `output`: `before`,
// one to three digits, `after`; -1 when there is none.
int LastWholeNumber(std::string_view output, std::string_view before, std::string_view after) {
  for (size_t end = output.rfind(after); end != std::string_view::npos && end > 0;
       end = output.rfind(after, end - 1)) {
    size_t first = end;
    while (first > 0 && end - first < 3 && output[first - 1] >= '0' && output[first - 1] <= '9') --first;
    if (first == end || first < before.size() || output.substr(first - before.size(), before.size()) != before) {
      continue;
    }
    return ShownNumber(output.substr(first - before.size(), end + after.size() - (first - before.size())), before,
                       after);
  }
  return -1;
}

TEST(AllEditions, ALongRunShowsItsProgressWhileItIsStillWorking) {
  // Long enough to take many times 1/60 s, the most a progress text waits.
  constexpr int kSourceRows = 16384;
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "in.bmp", MakeBmp(1024, kSourceRows)));
  constexpr uintmax_t kTargetSize = 1078 + 2048 * uintmax_t{2 * kSourceRows};
  // The most the shown text can trail the rows done: the texts that fill the
  // text the console holds back (each is 3 bytes or more, one per source
  // row), as a percentage, and one for the rounding.
  constexpr size_t kHeldTexts = host::HoldingConsole::kHeld / 3;
  constexpr int kHeldBack = static_cast<int>((100 * kHeldTexts + kSourceRows - 1) / kSourceRows) + 1;
  struct Case {
    Edition edition;
    const char* at;        // the text at which the run is looked at
    size_t row;            // the progress line's row on the screen
    const char* before;    // the progress line: this, the number, then `after`
    const char* after;
    const char* screen;    // the screen at the end
  };
  const std::vector<Case> cases = {
      {Edition::kA, "\r25%", 0, "", "%", "100%"},
      {Edition::kB, "\r25%", 0, "", "%", "100%"},
      {Edition::kC, " 25 %", 1, " ", " %", "\n 100 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition.program);
    TerminalOptions options;
    options.cwd = dir.path();
    options.snapshot_when = c.at;
    // The rows written by then: the run is still at its rows, not at its end.
    uintmax_t target_size = 0;
    options.at_snapshot = [&] {
      std::error_code ignored;
      target_size = std::filesystem::file_size(dir / "out.bmp", ignored);
    };
    TerminalRun t = RunInTerminal(BinaryPath(c.edition.program), {"*1", "in.bmp", "out.bmp"}, options);
    EXPECT_EQ(t.exit_status, 0);
    EXPECT_EQ(t.Screen(), c.screen);
    ASSERT_GT(t.snapshot.size(), c.row);
    EXPECT_TRUE(t.snapshot_while_running);
    ASSERT_GE(ShownNumber(t.snapshot[c.row], c.before, c.after), 25) << t.snapshot[c.row];
    EXPECT_LT(ShownNumber(t.snapshot[c.row], c.before, c.after), 100) << t.snapshot[c.row];
    // The run was stopped where it stood, perhaps inside a write of its next
    // text (the screen then shows "39%" where "30" of "30% " came over
    // "29% "): the text held to the rows is the last one it had written whole.
    const int shown = LastWholeNumber(std::string_view(t.raw).substr(0, t.snapshot_bytes), c.before, c.after);
    ASSERT_GE(shown, 25) << t.snapshot[c.row];
    // The text shown is that of the rows being done, not one held back longer
    // than the console may: the target, which trails the rows by a buffer, is
    // neither far ahead of it nor behind it.
    ASSERT_LT(target_size, kTargetSize);
    const auto done = static_cast<int>((target_size > 1078 ? target_size - 1078 : 0) * 100 /
                                       (kTargetSize - 1078));
    EXPECT_GE(shown, done - kHeldBack) << "the target was " << done << "% written";
    EXPECT_LE(shown, done + 1) << "the target was " << done << "% written";
    std::error_code ignored;
    EXPECT_EQ(std::filesystem::file_size(dir / "out.bmp", ignored), kTargetSize);
  }
}

// Editions A and C leave Ctrl-C to the system: the signal ends the run at
// once (the shell would show 130), nothing more is shown after the progress
// text, and the files stay as they stand: the target holds what had reached
// it, the rest of its rows missing (edition B catches the key:
// tests/edition_b_terminal).
TEST(AllEditions, CtrlCEndsARunOfAOrCByTheSignalAndLeavesTheFilesAsTheyStand) {
  constexpr int kRows = 16384;
  constexpr uintmax_t kTargetSize = 1078 + 2048 * uintmax_t{2 * kRows};
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "in.bmp", MakeBmp(1024, kRows)));
  struct Case {
    Edition edition;
    const char* progress;  // the first progress text, at which the key is pressed
    const char* before;    // the screen's last row then: this, a number, then `after`
    const char* after;     // (the screen's rows without their trailing blanks)
  };
  const Case cases[] = {
      {Edition::kA, "1% ", "", "%"},
      {Edition::kC, " 1 %", " ", " %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition.program);
    std::error_code ignored;
    std::filesystem::remove(dir / "out.bmp", ignored);
    TerminalOptions options;
    options.cwd = dir.path();
    options.interrupt_when = c.progress;
    TerminalRun t = RunInTerminal(BinaryPath(c.edition.program), {"*1", "in.bmp", "out.bmp"}, options);
    ASSERT_TRUE(t.interrupted);
    EXPECT_EQ(t.exit_status, 128 + SIGINT);
    // The progress text is the last thing shown: no "^C", no message.
    const std::string screen = t.Screen();
    const size_t last_row = screen.rfind('\n');
    const std::string last = screen.substr(last_row == std::string::npos ? 0 : last_row + 1);
    EXPECT_GE(ShownNumber(last, c.before, c.after), 0) << screen;
    const uintmax_t size = std::filesystem::file_size(dir / "out.bmp", ignored);
    EXPECT_GE(size, 1078u);
    EXPECT_LT(size, kTargetSize);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bmp", "out.bmp"}));
  }
}

}  // namespace
}  // namespace haldup::testing
