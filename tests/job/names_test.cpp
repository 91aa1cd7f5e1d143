// The names every edition shares: the temp name's rule.
#include "job/names.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_names.h"

namespace haldup::job {
namespace {

TEST(TempName, FollowsTheRuleOfTheTable) {
  for (const haldup::testing::TempNameCase& c : haldup::testing::kTempNames) {
    SCOPED_TRACE(c.target);
    // The stem alone too: edition C joins it to the extension itself.
    EXPECT_EQ(std::string(TempStem(c.target)) + std::string(kTempExtension), c.temp);
    TextField<80> temp;
    EXPECT_TRUE(TempName(c.target, temp));
    EXPECT_EQ(temp.view(), c.temp);
  }
}

// A field of 8 bytes holds 7: a temp name that does not fit is cut there, and
// TempName says so.
TEST(TempName, IsCutToItsField) {
  struct Case {
    const char* target;
    const char* temp;
    bool whole;
  } cases[] = {
      {"abc.bmp", "abc.tmp", true},
      {"abcd.bmp", "abcd.tm", false},
      {"abcdefghij", "abcdefg", false},
  };
  for (const Case& c : cases) {
    TextField<8> temp;
    EXPECT_EQ(TempName(c.target, temp), c.whole) << c.target;
    EXPECT_EQ(temp.view(), c.temp) << c.target;
  }
}

}  // namespace
}  // namespace haldup::job
