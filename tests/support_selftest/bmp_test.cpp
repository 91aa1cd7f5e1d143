// Image fixtures: the header fields and row layout that the end-to-end tests
// of every program rely on.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/support/bmp.h"

namespace haldup::testing {
namespace {

// The width of 3 shows that rows carry no padding: two rows take 6 bytes, where rows padded to
// four bytes would take 8. The pixel value 10 * y + x tells its position, so swapped axes or
// reversed rows would show.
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
      // char may be signed, so the cast brings bytes above 127 back to 0-255 before comparing.
      uint8_t p = static_cast<uint8_t>(pixels[static_cast<size_t>(y * 64 + x)]);
      ASSERT_EQ(p, PatternPixel(x, y));
      // Looking left and up is enough to cover each pair of adjacent pixels once.
      if (x > 0) {
        ASSERT_NE(p, PatternPixel(x - 1, y)) << x << "," << y;
      }
      if (y > 0) {
        ASSERT_NE(p, PatternPixel(x, y - 1)) << x << "," << y;
      }
    }
  }
}

// The size field keeps the signed product, -4 * 3 = -12, although no pixel is written.
TEST(MakeBmp, EmptyAndNegativeSizesGiveTheHeaderBlockAlone) {
  std::string bytes = MakeBmp(-4, 3);
  EXPECT_EQ(bytes.size(), 1078u);
  BmpInfo info = ParseBmp(bytes);
  EXPECT_EQ(info.width, -4);
  EXPECT_EQ(info.size_image, -12);
  EXPECT_EQ(Pixels(bytes), "");
}

TEST(PixelOracle, HalvesAndDoublesAsWorkedOutByHand) {
  // Blocks 0, 0, 0, 2 (remainder 2 rounds up), 0, 0, 1, 0 (remainder 1 rounds
  // down), 1, 1, 1, 0 (remainder 3) and 255, 255, 255, 254; rows packed.
  const std::string rows = std::string("\x00\x00\x00\x00\x01\x01\xff\xff", 8) +
                           std::string("\x00\x02\x01\x00\x01\x00\xff\xfe", 8);
  // The last block sums to 1019, and 1019 / 4 = 254.75 rounds to 255; a sum kept in one byte would
  // overflow.
  EXPECT_EQ(HalvedPixels(rows, 8, 2), std::string("\x01\x00\x01\xff", 4));
  EXPECT_EQ(DoubledPixels(std::string("\x01\x02\x03", 3), 3, 1),
            std::string("\x01\x01\x02\x02\x03\x03\x01\x01\x02\x02\x03\x03", 12));
  // One column by two rows: swapped dimensions would give 07 07 09 09 twice instead.
  EXPECT_EQ(DoubledPixels(std::string("\x07\x09", 2), 1, 2), std::string("\x07\x07\x07\x07\x09\x09\x09\x09", 8));
}

TEST(ParseBmp, FailsOnAFileWithoutInformationHeader) {
  BmpInfo info;
  // 53 bytes is one short of the 54 that come before the palette. The expected failure is
  // nonfatal, so ParseBmp still returns and the width can be checked.
  EXPECT_NONFATAL_FAILURE(info = ParseBmp(std::string(53, 'x')), "no information header");
  EXPECT_EQ(info.width, 0);
}

}  // namespace
}  // namespace haldup::testing
