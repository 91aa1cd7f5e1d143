// The progress oracle against percentages written out by hand, so that the
// tests built on it expect what each edition's rounding rule gives and not
// what some program computes.
#include "tests/support/progress.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace haldup::testing {
namespace {

struct Case {
  Edition edition;
  int rows;
  std::vector<std::pair<int, int>> shown;  // rows done, percentage
};

// 8 and 200 rows meet every tie (12.5, 37.5, ...; 0.5, 1.5, 2.5, ..., 99.5);
// 3 and 7 rows none.
const Case kCases[] = {
    {Edition::kA, 3, {{1, 33}, {2, 66}, {3, 100}}},
    {Edition::kA, 7, {{1, 14}, {2, 28}, {3, 42}, {4, 57}, {5, 71}, {6, 85}, {7, 100}}},
    {Edition::kA, 8, {{1, 12}, {2, 25}, {3, 37}, {4, 50}, {5, 62}, {6, 75}, {7, 87}, {8, 100}}},
    {Edition::kA, 200, {{1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {199, 99}, {200, 100}}},
    {Edition::kB, 3, {{1, 33}, {2, 67}, {3, 100}}},
    {Edition::kB, 7, {{1, 14}, {2, 29}, {3, 43}, {4, 57}, {5, 71}, {6, 86}, {7, 100}}},
    {Edition::kB, 8, {{1, 13}, {2, 25}, {3, 38}, {4, 50}, {5, 63}, {6, 75}, {7, 88}, {8, 100}}},
    {Edition::kB, 200, {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {199, 100}, {200, 100}}},
    {Edition::kC, 3, {{1, 33}, {2, 67}, {3, 100}}},
    {Edition::kC, 7, {{1, 14}, {2, 29}, {3, 43}, {4, 57}, {5, 71}, {6, 86}, {7, 100}}},
    {Edition::kC, 8, {{1, 12}, {2, 25}, {3, 38}, {4, 50}, {5, 62}, {6, 75}, {7, 88}, {8, 100}}},
    {Edition::kC, 200, {{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {7, 4}, {199, 100}, {200, 100}}},
    // The most rows a pass can have: no overflow on the way.
    {Edition::kA, 65536, {{1, 0}, {32768, 50}, {65535, 99}, {65536, 100}}},
    {Edition::kB, 65536, {{1, 0}, {32768, 50}, {65535, 100}, {65536, 100}}},
    {Edition::kC, 65536, {{1, 0}, {32768, 50}, {65535, 100}, {65536, 100}}},
};

TEST(ProgressOracle, MatchesThePercentagesWrittenOut) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.edition.program) + ", " + std::to_string(c.rows) + " rows");
    for (auto [done, percentage] : c.shown) {
      EXPECT_EQ(ExpectedPercentage(c.edition, done, c.rows), percentage) << done << " rows done";
    }
  }
}

TEST(ProgressOracle, LaysOutEachEditionsPass) {
  EXPECT_EQ(ExpectedPass(Edition::kA, 3, false), "33% 66% 100% \r\n");
  EXPECT_EQ(ExpectedPass(Edition::kA, 3), "\r33% \r66% \r100% \r\n");
  EXPECT_EQ(ExpectedPass(Edition::kB, 3), "\r33%\r67%\r100%\r\n");
  EXPECT_EQ(ExpectedPass(Edition::kC, 2), "\r 50 %   \r 100 %   \r\n");
  EXPECT_EQ(ExpectedPass(Edition::kB, 0), "\r\n");
}

}  // namespace
}  // namespace haldup::testing
