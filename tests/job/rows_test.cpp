#include "job/rows.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace haldup::rows {
namespace {

TEST(HalveRow, RoundsTheBlockAverageHalfUp) {
  struct Case {
    uint8_t a, b, c, d, average;
  } cases[] = {
      {0, 0, 0, 2, 1},  // remainder 2 rounds up
      {0, 0, 1, 0, 0},  // remainder 1 rounds down
      {1, 1, 1, 0, 1},  // remainder 3
      {255, 255, 255, 254, 255},
      {255, 255, 255, 255, 255},
      {10, 20, 30, 40, 25},
  };
  for (const Case& k : cases) {
    // first row holds a, b; second row holds c, d.
    std::array<uint8_t, 2> first{k.a, k.b}, second{k.c, k.d};
    uint8_t out = 99;
    HalveRow(first.data(), second.data(), &out, 1);
    EXPECT_EQ(out, k.average) << int(k.a) << " " << int(k.b) << " " << int(k.c) << " " << int(k.d);
  }
}

TEST(HalveRow, TakesEachBlockFromItsOwnColumns) {
  std::vector<uint8_t> first{0, 0, 100, 100, 7, 9}, second{0, 4, 100, 100, 8, 8};
  std::vector<uint8_t> out(4, 77);
  HalveRow(first.data(), second.data(), out.data(), 3);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 100, 8, 77}));  // writes new_width bytes only
}

TEST(DoubleRow, RepeatsEachPixel) {
  std::vector<uint8_t> in{1, 2, 3};
  std::vector<uint8_t> out(7, 0);
  DoubleRow(in.data(), out.data(), 3);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 1, 2, 2, 3, 3, 0}));
}

}  // namespace
}  // namespace haldup::rows
