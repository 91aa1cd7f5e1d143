// The command tail: how haldup-c splits it, the usage screen it shows for every
// refusal, and the name pairs it refuses before it touches any file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/edition_c/haldup_c.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

bool ShowsUsage(const TerminalRun& run) { return ShownRows(run) == UsageLines(Edition::kC); }

TEST(UsageScreen, SevenLinesNameAtColumnTwentyNothingAround) {
  TempDir dir;
  TerminalRun run = RunC(dir, {});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(ShowsUsage(run)) << run.Screen();
  // Each line ends in a line break: the cursor waits at column 1 under line 7.
  EXPECT_EQ(run.cursor_row, 7);
  EXPECT_EQ(run.cursor_col, 0);
  EXPECT_TRUE(Listing(dir).empty());
}

// What the user types after the program's name, as the shell hands it over.
struct TailCase {
  const char* what;
  std::vector<std::string> args;
  const char* target;  // the file the run must create, or nullptr for the usage screen
};

const TailCase kTails[] = {
    {"three words", {"/2", "a.bmp", "b.bmp"}, "b.bmp"},
    {"blanks before the operation", {"   /2 a.bmp b.bmp"}, "b.bmp"},
    {"doubling", {"*1", "a.bmp", "b.bmp"}, "b.bmp"},
    {"target takes the rest, blanks included", {"/1", "a.bmp", "b.bmp", "extra"}, "b.bmp extra"},
    {"second blank opens the target", {"/1", "a.bmp", " b.bmp"}, " b.bmp"},
    {"trailing blanks stay in the target", {"/1", "a.bmp", "b.bmp  "}, "b.bmp  "},
    {"empty tail", {}, nullptr},
    {"only blanks", {"   "}, nullptr},
    {"two blanks after the operation", {"/2", " a.bmp", "b.bmp"}, nullptr},
    {"no target", {"/2", "a.bmp"}, nullptr},
    {"no target, trailing blank", {"/2", "a.bmp", ""}, nullptr},
    {"operation only", {"/2"}, nullptr},
    {"three-character operation", {"/20", "a.bmp", "b.bmp"}, nullptr},
    {"one-character operation", {"/", "a.bmp", "b.bmp"}, nullptr},
    {"pass count 0", {"/0", "a.bmp", "b.bmp"}, nullptr},
    {"pass count a letter", {"/x", "a.bmp", "b.bmp"}, nullptr},
    {"pass count a sign", {"*-", "a.bmp", "b.bmp"}, nullptr},
    {"pass count a point", {"*.", "a.bmp", "b.bmp"}, nullptr},
    {"operation character minus", {"-2", "a.bmp", "b.bmp"}, nullptr},
    {"operation character x", {"x1", "a.bmp", "b.bmp"}, nullptr},
    {"tab after the operation", {"/2\ta.bmp", "b.bmp"}, nullptr},
    {"tab between the names", {"/2", "a.bmp\tb.bmp"}, nullptr},
};

TEST(CommandTail, SplitsOnlyAtBlanksAndRefusesWithTheUsageScreen) {
  for (const TailCase& c : kTails) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "a.bmp", MakeBmp(16, 4));
    TerminalRun run = RunC(dir, c.args);
    EXPECT_EQ(run.exit_status, 0);
    if (c.target == nullptr) {
      EXPECT_TRUE(ShowsUsage(run)) << run.Screen();
      EXPECT_EQ(Listing(dir), std::set<std::string>{"a.bmp"});
    } else {
      EXPECT_FALSE(ShowsUsage(run)) << run.Screen();
      EXPECT_EQ(Listing(dir), (std::set<std::string>{"a.bmp", c.target})) << run.Screen();
    }
  }
}

// Name pairs that would make the run destroy a file it still needs:
// tests/all_editions/temp_name_test.cpp, one table for the three editions.

}  // namespace
}  // namespace haldup::testing
