// Edition B's command line, texts and report formats as tables.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "edition_b/command_line.h"
#include "edition_b/failure_report.h"
#include "edition_b/screen.h"
#include "host/command_line.h"
#include "tests/support/temp_names.h"

namespace haldup::edition_b {
namespace {

// Each case splits into an array of eight slots and compares as many of them as the returned count
// says, so a new case must give at most eight arguments; a ninth would make the comparison read
// past the array.
TEST(EditionBCommandLine, TheTailSplitsOnEveryCodeUpTo32AndNothingElse) {
  struct Case {
    std::string tail;
    std::vector<std::string_view> args;
  };
  // A run of separators counts as one and yields no empty argument, at the ends of the tail too.
  // The blank after \x1f also ends the hex escape, which would otherwise take in the b of b.bmp.
  const Case cases[] = {
      {"/2 a.bmp b.bmp", {"/2", "a.bmp", "b.bmp"}},
      {"  /2\ta.bmp\r\n\x01\x1f b.bmp  ", {"/2", "a.bmp", "b.bmp"}},
      // No quoting: the marks stay, and a blank inside them splits.
      {"/1 \"my pic.bmp\" out.bmp", {"/1", "\"my", "pic.bmp\"", "out.bmp"}},
      // Codes above 127 are ordinary characters.
      {"*1 \xc3\xa9.bmp \x7f", {"*1", "\xc3\xa9.bmp", "\x7f"}},
      {"", {}},
      {" \t ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    std::string_view args[8];
    const size_t count = SplitCommandTail(c.tail, args);
    EXPECT_EQ(std::vector<std::string_view>(args, args + count), c.args);
  }
  // The count is of every argument, however few the room takes.
  std::string_view two[2];
  // Five arguments meet room for two: the result is 5 while only "a" and "b" are stored, so a
  // caller has to check the count against its room before reading the slots.
  EXPECT_EQ(SplitCommandTail("a b c d e", two), 5u);
  EXPECT_EQ(two[1], "b");
}

// The boundaries between arguments do not survive the join: "/2  a.bmp" arrives as one argument
// but is split at its blanks, so two arguments give the three that a run needs.
TEST(EditionBCommandLine, ArgumentsJoinWithOneBlankBeforeTheyAreSplit) {
  const std::vector<std::string_view> args{"/2  a.bmp", "b.bmp"};
  const auto tail = std::make_unique<host::CommandTail>(args);  // too large for a frame
  EXPECT_EQ(tail->view(), "/2  a.bmp b.bmp");
  // The joined tail, and the arguments as its pieces, split alike.
  for (const std::optional<RunState>& state : {ParseCommandLine(tail->view()), ParseCommandLine(TailPieces(args))}) {
    ASSERT_TRUE(state);
    EXPECT_EQ(state->source_name, "a.bmp");
    EXPECT_EQ(state->target_name, "b.bmp");
  }
}

// An accepted tail has exactly three arguments, the first being / or * followed by one digit from
// 1 to 9. Refused rows leave operation and passes at their defaults, which are not compared.
TEST(EditionBCommandLine, ChecksAcceptAndRefuseAsTheTableSays) {
  struct Case {
    std::string tail;
    bool accepted;
    char operation = 0;
    int passes = 0;
  };
  const Case cases[] = {
      {"/2 in.bmp pic.bmp", true, '/', 2},
      {"*9 in.bmp pic", true, '*', 9},
      {"/1 in.bmp", false},
      {"/1 in.bmp out.bmp extra", false},
      {"/ in.bmp out.bmp", false},
      {"*10 in.bmp out.bmp", false},
      {"/0 in.bmp out.bmp", false},
      {"*a in.bmp out.bmp", false},
      {"/+ in.bmp out.bmp", false},
      {"/- in.bmp out.bmp", false},
      {"-2 in.bmp out.bmp", false},
      {"x1 in.bmp out.bmp", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    std::optional<RunState> state = ParseCommandLine(c.tail);
    // A mismatch has to end the test here, since the lines below read the state of an accepted
    // row.
    ASSERT_EQ(state.has_value(), c.accepted);
    if (!state) continue;
    EXPECT_EQ(state->operation_character, c.operation);
    EXPECT_EQ(state->pass_count, c.passes);
  }
}

TEST(EditionBCommandLine, GivesTheTempNameOfTheRule) {
  for (const haldup::testing::TempNameCase& c : haldup::testing::kTempNames) {
    if (*c.target == '\0') continue;  // a tail without a target name is refused above
    SCOPED_TRACE(c.target);
    std::optional<RunState> state = ParseCommandLine("/1 in.bmp " + std::string(c.target));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->temp_name, c.temp);
  }
}

// Parsing keeps all 100 characters of the name; the cut to 79 happens only in FileName.
TEST(EditionBCommandLine, FileOperationsUseTheFirst79Characters) {
  const std::string long_name(100, 'n');
  std::optional<RunState> state = ParseCommandLine("/1 " + long_name + " out.bmp");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->source_name, long_name);
  EXPECT_EQ(FileName(state->source_name), std::string(79, 'n'));
  EXPECT_EQ(FileName("short.bmp"), "short.bmp");
}

TEST(EditionBTexts, ProgressIsRoundedHalfUp) {
  struct Case {
    int total;
    std::vector<int> texts;
  };
  // For 8 rows, row 1 is 12.5 percent and shows 13, where truncation would give 12. A list may
  // stop before the last row, as the one for 200 does.
  const Case cases[] = {
      {8, {13, 25, 38, 50, 63, 75, 88, 100}},
      {3, {33, 67, 100}},
      {1, {100}},
      {200, {1, 1, 2}},  // 0.5 rounds up, 1.0, 1.5 rounds up
      {32768, {0}},      // the most rows: no overflow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    // Rows count from 1, so index 0 holds the text after the first row.
    for (size_t i = 0; i < c.texts.size(); ++i) {
      EXPECT_EQ(ProgressPercentage(static_cast<int32_t>(i + 1), c.total), c.texts[i]);
    }
  }
  EXPECT_EQ(ProgressPercentage(32768, 32768), 100);
  EXPECT_EQ(ProgressPercentage(16384, 32768), 50);
}

// The error code is decimal, padded with zeros (2 gives 002); each half of the address is padded
// to four hex digits.
TEST(EditionBTexts, TheReportHasThreeDigitsAndUpperCaseHex) {
  EXPECT_EQ(FailureReportLine(2, {0x0000, 0x00C6}), "Runtime error 002 at 0000:00C6.\r\n");
  EXPECT_EQ(FailureReportLine(162, {0xAB12, 0x0F0E}), "Runtime error 162 at AB12:0F0E.\r\n");
}

}  // namespace
}  // namespace haldup::edition_b
