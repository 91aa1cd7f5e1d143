// Image fixtures: the bytes of an 8-bit image file with a 1078-byte header
// block (file header, information header, 256-entry grey palette) and packed
// rows, and a reader of the fields tests look at.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace haldup::testing {

// Offset of the pixel data, the length of the header block.
inline constexpr int32_t kBmpPixelOffset = 1078;

// The default pixel pattern of MakeBmp: every neighbouring pixel differs, and
// so do neighbouring rows, so that a swapped, shifted or repeated row or
// column shows in the result.
uint8_t PatternPixel(int x, int y);

// The file bytes of a width x height image: bfType "BM", bfSize, bfOffBits
// 1078, biSize 40, biPlanes 1, biBitCount 8, biCompression 0, biSizeImage =
// width x height, a grey palette (entry i = i, i, i, 0), then `height` packed
// rows of `width` bytes, row y holding pixel(x, y) (PatternPixel when `pixel`
// is empty). A width or height of zero or below gives the header block alone,
// with the fields as given (biSizeImage = width x height, wrapping).
std::string MakeBmp(int32_t width, int32_t height, std::function<uint8_t(int x, int y)> pixel = {});

struct BmpInfo {
  int32_t width = 0, height = 0;  // biWidth, biHeight
  int32_t size_image = 0;         // biSizeImage
  int32_t file_size = 0;          // bfSize
  int32_t off_bits = 0;           // bfOffBits
  int bit_count = 0;              // biBitCount
};

// The 1078-byte header block alone that MakeBmp(width, height) begins with:
// for sizes whose pixel rows a test does not want (or could not hold).
std::string BmpHeader(int32_t width, int32_t height);

// Little-endian fields of a file's bytes: set a 16- or 32-bit one, read a
// 32-bit one.
void Put16(std::string& bytes, size_t at, uint16_t value);
void Put32(std::string& bytes, size_t at, uint32_t value);
int32_t Get32(const std::string& bytes, size_t at);

// The fields of an image file's header block; fails the test and yields zeros
// when `bytes` is shorter than the information header (54 bytes).
BmpInfo ParseBmp(const std::string& bytes);

// The pixel data: the bytes from offset 1078 on ("" for a shorter file).
std::string Pixels(const std::string& bytes);

// The packed rows that the rows of an image of width x height become, worked
// out here pixel by pixel: halving gives each 2 x 2 block's sum divided by 4,
// a remainder of 2 or 3 rounding up (width and height even); doubling repeats
// each pixel into a 2 x 2 block.
std::string HalvedPixels(const std::string& pixels, int width, int height);
std::string DoubledPixels(const std::string& pixels, int width, int height);

}  // namespace haldup::testing
