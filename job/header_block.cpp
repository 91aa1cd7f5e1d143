/*
 * Reads, checks and rewrites header blocks in place, byte by byte, so neither alignment nor the
 * host's byte order matters. Validate tests the fixed fields first, then passes the dimensions to
 * PaddedRows. Derive relies on the bfOffBits already in the block.
 */
#include "job/header_block.h"

namespace haldup::header {

uint16_t ReadU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

int32_t ReadI32(const uint8_t* at) {
  // Widened before shifting: a top byte of 0x80 or more would not fit a signed int.
  uint32_t v = uint32_t{at[0]} | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16) |
               (uint32_t{at[3]} << 24);
  return static_cast<int32_t>(v);
}

void WriteI32(uint8_t* at, int32_t value) {
  auto v = static_cast<uint32_t>(value);
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

bool PaddedRows(int32_t width, int32_t height, uint32_t size_image, int64_t length) {
  if (width < 1 || width % 4 == 0 || height < 1) return false;
  const int64_t pixel_bytes = int64_t{height} * PaddedRowLength(width);
  const int64_t padded_length = int64_t{kPixelDataOffset} + pixel_bytes;
  // Width 5, height 2: rows pad to 8 bytes, so a length of 1078 + 16 = 1094 matches, whatever
  // biSizeImage says.
  if (length == padded_length) return true;
  // Extra trailing bytes count as padded layout only when biSizeImage confirms it.
  return int64_t{size_image} == pixel_bytes && length >= padded_length;
}

bool Validate(ConstBlock block, int64_t length) {
  for (const FieldRule& rule : kFieldRules) {
    const uint8_t* at = block.data() + rule.offset;
    // The 16-bit field is sign-extended: 0xFFFF compares as -1, not 65535.
    const int32_t value = rule.bytes == 2 ? int32_t{static_cast<int16_t>(ReadU16(at))} : ReadI32(at);
    if (value != rule.required) return false;
  }
  return !PaddedRows(biWidth(block), biHeight(block),
                     static_cast<uint32_t>(ReadI32(block.data() + kBiSizeImage)), length);
}

void Derive(Block block, int32_t new_width, int32_t new_height) {
  WriteI32(block.data() + kBiWidth, new_width);
  WriteI32(block.data() + kBiHeight, new_height);
  // 32-bit products and sums wrap, as the 32-bit fields do.
  uint32_t size_image = static_cast<uint32_t>(new_width) * static_cast<uint32_t>(new_height);
  WriteI32(block.data() + kBiSizeImage, static_cast<int32_t>(size_image));
  uint32_t file_size = size_image + static_cast<uint32_t>(ReadI32(block.data() + kBfOffBits));
  WriteI32(block.data() + kBfSize, static_cast<int32_t>(file_size));
}

Size NewSize(bool halving, int32_t w, int32_t h) {
  if (halving) return {w / 2, h / 2};
  // Doubled as unsigned because signed overflow is undefined; 1073741824 becomes -2147483648.
  return {static_cast<int32_t>(static_cast<uint32_t>(w) * 2u),
          static_cast<int32_t>(static_cast<uint32_t>(h) * 2u)};
}

}  // namespace haldup::header
