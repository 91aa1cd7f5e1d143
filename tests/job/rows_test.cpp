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

// Widths on both sides of the steps the row is made in, and none: every pixel
// in its own place, nothing written past 2 * width.
TEST(DoubleRow, EveryWidthAroundItsSteps) {
  for (int32_t width : {0, 1, 15, 16, 17, 31, 32, 33, 47, 2048}) {
    std::vector<uint8_t> in(static_cast<size_t>(width));
    for (size_t x = 0; x < in.size(); ++x) in[x] = static_cast<uint8_t>(x * 37 + 5);
    std::vector<uint8_t> want(2 * in.size() + 3, 0xEE);
    for (size_t x = 0; x < in.size(); ++x) want[2 * x] = want[2 * x + 1] = in[x];
    std::vector<uint8_t> out(want.size(), 0xEE);
    DoubleRow(in.data(), out.data(), width);
    EXPECT_EQ(out, want) << "width " << width;
  }
}

}  // namespace
}  // namespace haldup::rows
