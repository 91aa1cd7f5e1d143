// Image fixtures: the header fields and row layout that the end-to-end tests
// of every program rely on.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/bmp.h"

namespace haldup::testing {
namespace {

TEST(MakeBmp, WritesTheHeaderBlockAndPackedRows) {
  std::string bytes = MakeBmp(3, 2, [](int x, int y) { return static_cast<uint8_t>(10 * y + x); });
  ASSERT_EQ(bytes.size(), 1078u + 6u);
  BmpInfo info = ParseBmp(bytes);
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(info.size_image, 6);
  EXPECT_EQ(info.file_size, 1084);
  EXPECT_EQ(info.off_bits, 1078);
  EXPECT_EQ(info.bit_count, 8);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // Grey palette: entry 200 is blue, green, red = 200, reserved 0.
  EXPECT_EQ(bytes.substr(54 + 4 * 200, 4), std::string("\xc8\xc8\xc8\0", 4));
  EXPECT_EQ(Pixels(bytes), std::string("\x00\x01\x02\x0a\x0b\x0c", 6));
}

TEST(MakeBmp, DefaultPatternSetsNeighboursApart) {
  std::string pixels = Pixels(MakeBmp(64, 48));
  ASSERT_EQ(pixels.size(), 64u * 48u);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      uint8_t p = static_cast<uint8_t>(pixels[static_cast<size_t>(y * 64 + x)]);
      ASSERT_EQ(p, PatternPixel(x, y));
      if (x > 0) {
        ASSERT_NE(p, PatternPixel(x - 1, y)) << x << "," << y;
      }
      if (y > 0) {
        ASSERT_NE(p, PatternPixel(x, y - 1)) << x << "," << y;
      }
    }
  }
}

TEST(MakeBmp, EmptyAndNegativeSizesGiveTheHeaderBlockAlone) {
  std::string bytes = MakeBmp(-4, 3);
  EXPECT_EQ(bytes.size(), 1078u);
  BmpInfo info = ParseBmp(bytes);
  EXPECT_EQ(info.width, -4);
  EXPECT_EQ(info.size_image, -12);
  EXPECT_EQ(Pixels(bytes), "");
}

TEST(ParseBmp, FailsOnAFileWithoutInformationHeader) {
  BmpInfo info;
  EXPECT_NONFATAL_FAILURE(info = ParseBmp(std::string(53, 'x')), "no information header");
  EXPECT_EQ(info.width, 0);
}

}  // namespace
}  // namespace haldup::testing
