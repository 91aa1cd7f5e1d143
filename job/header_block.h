// The header block: the first 1078 bytes of every image file the tool reads or
// writes (14-byte file header, 40-byte information header, 256-entry palette).
// Multi-byte fields are little-endian.
#pragma once

#include <array>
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

// The header rules: the fields of a source's header block that must hold one
// value each, in the order they are tested. biBitCount (16 bits) must be 8,
// bfOffBits (32 bits) 1078 and biCompression (32 bits) 0: the tool reads
// uncompressed rows of one byte per pixel, and a run-length encoded image with
// its pixels at 1078 would otherwise be averaged as if its codes were pixels.
// Nothing else in the block is checked but the layout of the rows
// (PaddedRows). Edition C reads each field through its own run-time, at a
// location of its own per rule, from this table.
struct FieldRule {
  size_t offset;
  int bytes;  // 2 or 4, read as a signed little-endian integer
  int32_t required;
};
inline constexpr std::array<FieldRule, 3> kFieldRules{{
    {kBiBitCount, 2, kBitsPerPixel},
    {kBfOffBits, 4, kPixelDataOffset},
    {kBiCompression, 4, 0},
}};

// The row length an ordinary BMP writer stores for a width: rounded up to a
// multiple of 4 bytes.
inline constexpr int64_t PaddedRowLength(int32_t width) { return (int64_t{width} + 3) / 4 * 4; }

// Whether a source of this width and height is laid out as rows padded to a
// multiple of 4 bytes, as ordinary BMP writers store them, and not as the
// packed rows the tool reads: the width is at least 1 and not a multiple of 4,
// the height at least 1, and either the source's actual length (`length`, not
// bfSize) is exactly 1078 + height x padded row, or biSizeImage (`size_image`)
// holds that product and the length is at least that much. Packed rows, as the
// tool writes them (biSizeImage = width x height), followed or not by a few
// bytes, and widths or heights of 0 or below, are no padded rows. Computed in
// 64 bits; no overflow for any 32-bit width and height.
bool PaddedRows(int32_t width, int32_t height, uint32_t size_image, int64_t length);

// Whether the tool accepts a source header block, the source being `length`
// bytes long: every rule of kFieldRules holds, and its rows are not padded.
bool Validate(ConstBlock block, int64_t length);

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
