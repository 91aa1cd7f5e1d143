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
    EXPECT_EQ(TempName(c.target), c.temp) << c.target;
  }
}

}  // namespace
}  // namespace haldup::job
