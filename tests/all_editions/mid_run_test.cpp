// What a user at a terminal sees of a long run while it is still working.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/bmp.h"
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

TEST(AllEditions, ALongRunShowsItsProgressWhileItIsStillWorking) {
  // Long enough to take many times 1/60 s, the most a progress text waits.
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "in.bmp", MakeBmp(1024, 16384)));
  constexpr uintmax_t kTargetSize = 1078 + 2048 * 32768;
  struct Case {
    const char* program;
    size_t row;            // the progress line's row on the screen
    const char* before;    // the progress line: this, the number, then `after`
    const char* after;
    const char* screen;    // the screen at the end
  };
  const std::vector<Case> cases = {
      {"haldup-a", 0, "", "%", "100%"},
      {"haldup-b", 0, "", "%", "100%"},
      {"haldup-c", 1, " ", " %", "\n 100 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    TerminalOptions options;
    options.cwd = dir.path();
    // Made, not assigned from a literal: GCC 12 at -O3 takes that copy for an overlap.
    options.snapshot_when = std::string(1, '%');
    // The rows written by then: the run is still at its rows, not at its end.
    uintmax_t target_size = 0;
    options.at_snapshot = [&] {
      std::error_code ignored;
      target_size = std::filesystem::file_size(dir / "out.bmp", ignored);
    };
    TerminalRun t = RunInTerminal(BinaryPath(c.program), {"*1", "in.bmp", "out.bmp"}, options);
    EXPECT_EQ(t.exit_status, 0);
    EXPECT_EQ(t.Screen(), c.screen);
    ASSERT_GT(t.snapshot.size(), c.row);
    EXPECT_TRUE(t.snapshot_while_running);
    const int shown = ShownNumber(t.snapshot[c.row], c.before, c.after);
    ASSERT_GE(shown, 0) << t.snapshot[c.row];
    EXPECT_LT(shown, 100);
    // The text shown is that of the rows being done, not one long held back:
    // the target (which trails the rows by a buffer) is not far ahead of it.
    ASSERT_LT(target_size, kTargetSize);
    const auto done = static_cast<int>((target_size > 1078 ? target_size - 1078 : 0) * 100 /
                                       (kTargetSize - 1078));
    EXPECT_GE(shown, done - 50) << "the target was " << done << "% written";
    std::error_code ignored;
    EXPECT_EQ(std::filesystem::file_size(dir / "out.bmp", ignored), kTargetSize);
  }
}

}  // namespace
}  // namespace haldup::testing
