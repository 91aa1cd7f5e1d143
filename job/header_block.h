// The header block: the first 1078 bytes of every image file the tool reads or
// writes (14-byte file header, 40-byte information header, 256-entry palette).
// Multi-byte fields are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace haldup::header {

inline constexpr size_t kHeaderBlockSize = 1078;
inline constexpr int32_t kPixelDataOffset = 1078;
inline constexpr int kBitsPerPixel = 8;

// Field offsets, by the format's own names.
inline constexpr size_t kBfSize = 2;
inline constexpr size_t kBfOffBits = 10;
inline constexpr size_t kBiWidth = 18;
inline constexpr size_t kBiHeight = 22;
inline constexpr size_t kBiBitCount = 28;
inline constexpr size_t kBiCompression = 30;
inline constexpr size_t kBiSizeImage = 34;

using Block = std::span<uint8_t, kHeaderBlockSize>;
using ConstBlock = std::span<const uint8_t, kHeaderBlockSize>;

uint16_t ReadU16(const uint8_t* at);
int32_t ReadI32(const uint8_t* at);
void WriteI32(uint8_t* at, int32_t value);

inline int32_t biWidth(ConstBlock block) { return ReadI32(block.data() + kBiWidth); }
inline int32_t biHeight(ConstBlock block) { return ReadI32(block.data() + kBiHeight); }

// Whether the tool accepts a source header block: biBitCount (16 bits) must be
// 8, bfOffBits (32 bits) must be 1078, and biCompression (32 bits) must be 0:
// the tool reads uncompressed rows of one byte per pixel, and a run-length
// encoded image with its pixels at 1078 would otherwise be averaged as if its
// codes were pixels. Nothing else is checked.
bool Validate(ConstBlock block);

// Turns a copy of the source header block into the target's: biWidth and
// biHeight set to the new size, biSizeImage = width x height (32-bit, wrapping),
// bfSize = biSizeImage + the copied bfOffBits. All other bytes stay.
void Derive(Block block, int32_t new_width, int32_t new_height);

struct Size {
  int32_t width;
  int32_t height;
};

// The target's size for a source of width w and height h: halving w / 2 by
// h / 2 (truncated toward zero), doubling 2w by 2h (as 32-bit values, wrapping).
// Each edition's limits decide which sizes get this far.
Size NewSize(bool halving, int32_t w, int32_t h);

}  // namespace haldup::header
