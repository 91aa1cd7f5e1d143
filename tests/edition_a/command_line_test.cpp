/*
 * Holds edition A's ParseCommandLine to its rules without running the program. Argument lists go
 * through Views into the parser, which answers with an empty optional for a refusal or with a
 * state of operation, pass count, source, target and temp name. The temp names are checked against
 * the shared kTempNames table, and the usage screen against the shared usage text.
 */
#include "edition_a/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/argument_views.h"
#include "tests/support/temp_names.h"
#include "tests/support/texts.h"

namespace haldup::edition_a {
namespace {

TEST(ParseCommandLine, RefusesWhatTheUsageScreenIsFor) {
  const std::string long_name(80, 'n');
  // The rows break the rules one kind at a time: the argument count, the operation text, an empty
  // name, then a name or temp name over 79 characters.
  const std::vector<std::vector<std::string>> refused = {
      {},
      {"/1", "a.bmp"},
      {"/1", "a.bmp", "b.bmp", "c.bmp"},
      {"/", "a.bmp", "b.bmp"},
      {"*10", "a.bmp", "b.bmp"},
      {"-2", "a.bmp", "b.bmp"},
      {"x1", "a.bmp", "b.bmp"},
      {"/0", "a.bmp", "b.bmp"},
      {"*a", "a.bmp", "b.bmp"},
      {"/:", "a.bmp", "b.bmp"},
      {"/\xb1", "a.bmp", "b.bmp"},  // a byte above 127 is no digit either
      {"/1", "", "b.bmp"},
      {"/1", "a.bmp", ""},
      {"/1", long_name, "b.bmp"},              // 80 characters overrun the field
      {"/1", "a.bmp", std::string(76, 'n') + "x"},  // its temp name has 81
  };
  for (const auto& args : refused) {
    EXPECT_FALSE(ParseCommandLine(haldup::testing::Views(args)).has_value()) << ::testing::PrintToString(args);
  }
}

TEST(ParseCommandLine, AcceptsBothOperationsAndEveryPassCount) {
  for (char op : {'/', '*'}) {
    for (char digit = '1'; digit <= '9'; ++digit) {
      // The braces make a two-character string such as "/7"; parentheses would take op as a count
      // and give 47 copies of the digit.
      std::vector<std::string> args{std::string{op, digit}, "in.bmp", "d/out.x.bmp"};
      auto state = ParseCommandLine(haldup::testing::Views(args));
      // An assertion, since the lines below dereference the state.
      ASSERT_TRUE(state.has_value());
      EXPECT_EQ(state->operation_character, op);
      EXPECT_EQ(state->pass_count, digit - '0');
      EXPECT_EQ(state->source_name, "in.bmp");
      EXPECT_EQ(state->target_name, "d/out.x.bmp");
    }
  }
  // 79 characters fit, and so does a temp name of 79.
  EXPECT_TRUE(ParseCommandLine(haldup::testing::Views(std::vector<std::string>{"/1", std::string(79, 's'), std::string(75, 't')})));
}

TEST(ParseCommandLine, GivesTheTempNameOfTheRule) {
  for (const haldup::testing::TempNameCase& c : haldup::testing::kTempNames) {
    if (*c.target == '\0') continue;  // an empty name is refused above
    SCOPED_TRACE(c.target);
    auto state = ParseCommandLine(haldup::testing::Views(std::vector<std::string>{"/1", "in.bmp", c.target}));
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->temp_name, c.temp);
  }
}

TEST(UsageScreen, IsTheSevenLinesWithCrLf) {
  EXPECT_EQ(UsageScreen(), haldup::testing::UsageText(haldup::testing::Edition::kA));
}

}  // namespace
}  // namespace haldup::edition_a
