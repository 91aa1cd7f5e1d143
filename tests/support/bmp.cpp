/*
 * Builds 8-bit image files byte by byte, takes them apart again, and works out the pixels that
 * halving or doubling should give. MakeBmp appends pixel rows to the block from BmpHeader;
 * ParseBmp and Pixels read those two parts back. Fields are written and read by shifts, so their
 * byte order does not depend on the host.
 */
#include "tests/support/bmp.h"

#include <gtest/gtest.h>

namespace haldup::testing {
namespace {

constexpr size_t kInfoHeaderEnd = 54;
constexpr size_t kPaletteEntries = 256;

}  // namespace

void Put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

int32_t Get32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // The step through uint8_t prevents sign extension: where char is signed, a byte of 0xFF would
  // otherwise set every higher bit of the value.
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return static_cast<int32_t>(value);
}

uint8_t PatternPixel(int x, int y) {
  // The sum wraps modulo 256: x = 10, y = 8 gives 70 + 248 + 0 = 318, stored as 62.
  return static_cast<uint8_t>(x * 7 + y * 31 + (x * y) % 5);
}

std::string BmpHeader(int32_t width, int32_t height) {
  // Multiplied unsigned, so that huge or negative sizes wrap instead of overflowing a signed int:
  // 65536 x 65536 gives 0.
  const uint32_t size_image = static_cast<uint32_t>(width) * static_cast<uint32_t>(height);
  std::string bytes(kBmpPixelOffset, '\0');
  bytes[0] = 'B';
  bytes[1] = 'M';
  Put32(bytes, 2, size_image + kBmpPixelOffset);
  Put32(bytes, 10, kBmpPixelOffset);
  Put32(bytes, 14, 40);
  Put32(bytes, 18, static_cast<uint32_t>(width));
  Put32(bytes, 22, static_cast<uint32_t>(height));
  Put16(bytes, 26, 1);
  Put16(bytes, 28, 8);
  Put32(bytes, 34, size_image);
  for (size_t i = 0; i < kPaletteEntries; ++i) {
    // Entry 255 ends at 54 + 4 * 256 = 1078, where the pixels begin.
    size_t at = kInfoHeaderEnd + 4 * i;
    bytes[at] = bytes[at + 1] = bytes[at + 2] = static_cast<char>(i);
  }
  return bytes;
}

std::string MakeBmp(int32_t width, int32_t height, std::function<uint8_t(int x, int y)> pixel) {
  if (!pixel) pixel = PatternPixel;
  std::string bytes = BmpHeader(width, height);
  // Each size is tested by itself, since two negative ones have a positive product.
  if (width > 0 && height > 0) {
    bytes.reserve(bytes.size() + static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) bytes += static_cast<char>(pixel(x, y));
    }
  }
  return bytes;
}

BmpInfo ParseBmp(const std::string& bytes) {
  BmpInfo info;
  if (bytes.size() < kInfoHeaderEnd) {
    ADD_FAILURE() << "an image file of " << bytes.size() << " bytes has no information header";
    return info;
  }
  info.file_size = Get32(bytes, 2);
  info.off_bits = Get32(bytes, 10);
  info.width = Get32(bytes, 18);
  info.height = Get32(bytes, 22);
  // The mask drops the two bytes of the next field that this 32-bit read takes in.
  info.bit_count = Get32(bytes, 28) & 0xFFFF;
  info.size_image = Get32(bytes, 34);
  return info;
}

std::string Pixels(const std::string& bytes) {
  return bytes.size() > kBmpPixelOffset ? bytes.substr(kBmpPixelOffset) : std::string();
}

std::string HalvedPixels(const std::string& pixels, int width, int height) {
  auto at = [&](int x, int y) { return static_cast<uint8_t>(pixels.at(static_cast<size_t>(y) * width + x)); };
  std::string out;
  for (int y = 0; y + 1 < height; y += 2) {
    for (int x = 0; x + 1 < width; x += 2) {
      const int sum = at(x, y) + at(x + 1, y) + at(x, y + 1) + at(x + 1, y + 1);
      // A sum of 5 gives 1 and a sum of 6 gives 1 + 1 = 2; the largest, 1020, gives 255 and still
      // fits.
      out.push_back(static_cast<char>(sum / 4 + (sum % 4 > 1 ? 1 : 0)));
    }
  }
  return out;
}

std::string DoubledPixels(const std::string& pixels, int width, int height) {
  std::string out;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) row.append(2, pixels.at(static_cast<size_t>(y) * width + x));
    out += row + row;
  }
  return out;
}

}  // namespace haldup::testing
