// The names every edition shares: the temp name's rule.
#include "job/names.h"

#include <gtest/gtest.h>

namespace haldup::job {
namespace {

TEST(TempName, CutsAtTheFirstDotOfTheWholeName) {
  struct Case {
    const char* target;
    const char* stem;
    const char* temp;
  } cases[] = {
      {"out.bmp", "out", "out.tmp"},
      {"out", "out", "out.tmp"},
      {"a.b.c", "a", "a.tmp"},
      {"c:\\img.dir\\out.bmp", "c:\\img", "c:\\img.tmp"},
      {"dir.v/pic.bmp", "dir", "dir.tmp"},
      {".hidden", "", ".tmp"},
      {"", "", ".tmp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TempStem(c.target), c.stem) << c.target;
    TextField<80> temp;
    EXPECT_TRUE(TempName(c.target, temp)) << c.target;
    EXPECT_EQ(temp.view(), c.temp) << c.target;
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
