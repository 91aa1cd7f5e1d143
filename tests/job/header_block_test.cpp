#include "job/header_block.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace haldup::header {
namespace {

using Bytes = std::array<uint8_t, kHeaderBlockSize>;

Bytes Block(uint16_t bit_count, int32_t off_bits, int32_t width, int32_t height) {
  Bytes b{};
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);  // every byte distinct-ish
  b[kBiBitCount] = static_cast<uint8_t>(bit_count);
  b[kBiBitCount + 1] = static_cast<uint8_t>(bit_count >> 8);
  WriteI32(b.data() + kBfOffBits, off_bits);
  WriteI32(b.data() + kBiCompression, 0);
  WriteI32(b.data() + kBiWidth, width);
  WriteI32(b.data() + kBiHeight, height);
  return b;
}

TEST(HeaderBlockValidate, AcceptsOnlyEightBitsAtOffset1078) {
  struct Case {
    uint16_t bit_count;
    int32_t off_bits;
    bool accepted;
  } cases[] = {
      {8, 1078, true}, {4, 1078, false}, {24, 1078, false}, {0, 1078, false},
      {8, 1079, false}, {8, 54, false}, {0x108, 1078, false},  // 16 bits are compared, not one byte
  };
  for (const Case& c : cases) {
    Bytes b = Block(c.bit_count, c.off_bits, 10, 10);
    EXPECT_EQ(Validate(b, kHeaderBlockSize + 100), c.accepted) << c.bit_count << " " << c.off_bits;
  }
}

TEST(HeaderBlockValidate, RefusesEveryCompressionButNone) {
  for (int32_t compression : {1, 2, 3, 4, 5, 0x100, -1}) {  // run-length 8 and 4, bit fields, ...
    Bytes b = Block(8, 1078, 10, 10);
    WriteI32(b.data() + kBiCompression, compression);
    EXPECT_FALSE(Validate(b, kHeaderBlockSize + 100)) << compression;
  }
}

TEST(HeaderBlockValidate, IgnoresSignatureAndHeaderLength) {
  Bytes b = Block(8, 1078, 10, 10);
  b[0] = 'X';
  b[1] = 'Y';
  WriteI32(b.data() + 14, 12);  // biSize
  EXPECT_TRUE(Validate(b, kHeaderBlockSize + 100));
}

// Padded rows, as ordinary BMP writers store them, against the packed rows the
// tool reads and writes: the width, the height, biSizeImage and the actual
// length decide.
TEST(HeaderBlockValidate, RefusesRowsPaddedToFourBytes) {
  struct Case {
    const char* what;
    int32_t width, height;
    uint32_t size_image;
    int64_t length;
    bool accepted;
  } cases[] = {
      // Pillow's 498 x 100: rows of 500 bytes, biSizeImage 0 or the product.
      {"padded, exact length, no biSizeImage", 498, 100, 0, 1078 + 50000, false},
      {"padded, exact length, biSizeImage", 498, 100, 50000, 1078 + 50000, false},
      {"padded, biSizeImage, bytes after", 498, 100, 50000, 1078 + 50000 + 2, false},
      {"padded 1 x 1: a row of 4 bytes", 1, 1, 0, 1078 + 4, false},
      {"padded 3 x 1", 3, 1, 4, 1078 + 4, false},
      {"padded 161 x 97", 161, 97, 0, 1078 + 164 * 97, false},
      {"padded, wide and tall, in 64 bits", 0x7fffffff, 0x7fffffff, 0,
       1078 + int64_t{0x7fffffff} * 0x80000000, false},
      // The tool's own outputs: packed, biSizeImage = width x height.
      {"packed 498 x 100", 498, 100, 49800, 1078 + 49800, true},
      {"packed 1 x 1", 1, 1, 1, 1078 + 1, true},
      {"packed, a few bytes of transfer padding", 498, 100, 49800, 1078 + 49800 + 128, true},
      {"packed, no biSizeImage", 161, 97, 0, 1078 + 161 * 97, true},
      {"packed but cut short", 498, 100, 49800, 1078 + 1000, true},
      {"padded biSizeImage, the file cut short", 498, 100, 50000, 1078 + 49999, true},
      {"padded length plus one, no biSizeImage", 498, 100, 0, 1078 + 50001, true},
      {"a multiple of 4 wide", 500, 100, 50000, 1078 + 50000, true},
      {"width 0", 0, 100, 0, 1078, true},
      {"negative width", -3, 100, 0, 1078 + 400, true},
      {"height 0", 3, 0, 0, 1078, true},
      {"negative height (top-down rows)", 3, -1, 4, 1078 + 4, true},
      {"header only", 3, 1, 0, 1078, true},
  };
  for (const Case& c : cases) {
    Bytes b = Block(8, 1078, c.width, c.height);
    WriteI32(b.data() + kBiSizeImage, static_cast<int32_t>(c.size_image));
    EXPECT_EQ(Validate(b, c.length), c.accepted) << c.what;
    EXPECT_EQ(PaddedRows(c.width, c.height, c.size_image, c.length), !c.accepted) << c.what;
  }
}

TEST(HeaderBlockDerive, SetsTheFourFieldsAndKeepsEveryOtherByte) {
  struct Case {
    int32_t width, height, new_width, new_height;
  } cases[] = {{640, 480, 320, 240}, {100, 50, 200, 100}};
  for (const Case& c : cases) {
    const Bytes source = Block(8, 1078, c.width, c.height);
    Bytes target = source;
    Derive(target, c.new_width, c.new_height);
    EXPECT_EQ(biWidth(target), c.new_width);
    EXPECT_EQ(biHeight(target), c.new_height);
    EXPECT_EQ(ReadI32(target.data() + kBiSizeImage), c.new_width * c.new_height);
    EXPECT_EQ(ReadI32(target.data() + kBfSize), c.new_width * c.new_height + 1078);
    for (size_t i = 0; i < target.size(); ++i) {
      bool derived = (i >= kBfSize && i < kBfSize + 4) || (i >= kBiWidth && i < kBiHeight + 4) ||
                     (i >= kBiSizeImage && i < kBiSizeImage + 4);
      if (!derived) {
        ASSERT_EQ(target[i], source[i]) << "byte " << i;
      }
    }
  }
}

TEST(HeaderBlockDerive, ProductsWrapAt32Bits) {
  Bytes b = Block(8, 1078, 0, 0);
  Derive(b, 65536, 65536);
  EXPECT_EQ(ReadI32(b.data() + kBiSizeImage), 0);
  EXPECT_EQ(ReadI32(b.data() + kBfSize), 1078);
  Derive(b, 4, -3);
  EXPECT_EQ(ReadI32(b.data() + kBiSizeImage), -12);
}

TEST(HeaderBlockNewSize, HalvingTruncatesTowardZeroAndDoublingWraps) {
  struct Case {
    bool halving;
    int32_t w, h, new_width, new_height;
  } cases[] = {
      {true, 640, 480, 320, 240},
      {true, 4, -6, 2, -3},
      {true, 0, -1, 0, 0},
      {false, 1024, -16384, 2048, -32768},
      {false, 3, -1073741825, 6, 2147483646},  // 2h wraps as a 32-bit value
  };
  for (const Case& c : cases) {
    const Size size = NewSize(c.halving, c.w, c.h);
    EXPECT_EQ(size.width, c.new_width) << c.w << " x " << c.h;
    EXPECT_EQ(size.height, c.new_height) << c.w << " x " << c.h;
  }
}

}  // namespace
}  // namespace haldup::header
