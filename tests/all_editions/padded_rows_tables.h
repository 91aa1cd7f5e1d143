// The tables of the padded-rows rule: layouts of a source whose rows are
// padded to 4 bytes, which every edition refuses as it refuses another
// refused header (the same file, compressed), and layouts it still reads.
// The padded-rows test holds each edition's Linux program to them; the DOS
// comparison (tests/dosbox_tables) runs the same sources on the DOS programs
// too and holds their outcome to the Linux programs'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bmp.h"

namespace haldup::testing {

struct PaddedLayout {
  const char* what;
  int32_t width, height;
  bool padded_rows;       // rows of the width rounded up to 4 bytes, or packed
  bool size_image;        // biSizeImage holds the pixel bytes, or 0
  size_t bytes_after;     // bytes after the last row
};

inline std::string PaddedSource(const PaddedLayout& l) {
  std::string bytes = BmpHeader(l.width, l.height);
  const int64_t row = l.padded_rows ? (int64_t{l.width} + 3) / 4 * 4 : l.width;
  const int64_t pixels = l.width > 0 && l.height > 0 ? row * l.height : 0;
  Put32(bytes, 34, l.size_image ? static_cast<uint32_t>(pixels) : 0);
  Put32(bytes, 2, static_cast<uint32_t>(1078 + pixels));
  for (int64_t i = 0; i < pixels; ++i) bytes += static_cast<char>(i * 7);
  bytes.append(l.bytes_after, '\0');
  return bytes;
}

// The same file compressed: another refused header.
inline std::string CompressedPaddedSource(const PaddedLayout& l) {
  std::string compressed = PaddedSource(l);
  Put32(compressed, 30, 1);
  return compressed;
}

// Each run with each of these operations.
inline const std::vector<const char*> kPaddedRefusedOps = {"/1", "*1", "/2"};
inline const std::vector<const char*> kPaddedAcceptedOps = {"/1", "*1"};

inline std::vector<PaddedLayout> PaddedRefusedTable() {
  return {
      {"Pillow's 498 x 100 grey (rows of 500 bytes)", 498, 100, true, false, 0},
      {"the same with biSizeImage", 498, 100, true, true, 0},
      {"biSizeImage and 2 bytes of padding after", 498, 100, true, true, 2},
      {"1 x 1: one row of 4 bytes", 1, 1, true, false, 0},
      {"161 x 97", 161, 97, true, true, 0},
      {"6 x 2, an even size that halving would take", 6, 2, true, false, 0},
  };
}

inline std::vector<PaddedLayout> PaddedAcceptedTable() {
  return {
      {"the tool's own 498 x 100 output", 498, 100, false, true, 0},
      {"packed, 3 bytes of transfer padding", 498, 100, false, true, 3},
      {"packed, 128 bytes of transfer padding, no biSizeImage", 498, 100, false, false, 128},
      {"packed 1 x 1", 1, 1, false, true, 0},
      {"a multiple of 4 wide, padded or not", 500, 2, true, true, 0},
      {"width 0 (B reads no source of the header alone)", 0, 4, false, false, 4},
      {"height 0", 6, 0, false, false, 4},
      {"negative height", 6, -2, false, false, 12},
      {"negative width", -6, 2, false, false, 12},
  };
}

}  // namespace haldup::testing
