// The tables of the images every edition leaves: sources whose rows are
// written out with the target's rows expected, and sizes whose results are
// worked out pixel by pixel. The pixel test holds each edition's Linux
// program to them; the DOS comparison (tests/dosbox_tables) runs the same
// sources on the DOS programs too and holds their outcome to the Linux
// programs'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bmp.h"

namespace haldup::testing {

struct PixelsCase {
  const char* op;
  int32_t w, h;
  std::vector<std::vector<uint8_t>> rows;  // the source's rows, in file order
  int32_t new_w, new_h;
  std::string pixels;  // the target's rows
};

inline std::vector<PixelsCase> PixelsTable() {
  return {
      // Blocks of sums 2 (rounds up), 1 (down), 3 (up), 1019, 1020, 100, 12 and 1.
      {"/1", 16, 2,
       {{0, 0, 0, 0, 1, 1, 255, 255, 255, 255, 10, 20, 3, 3, 1, 0},
        {0, 2, 1, 0, 1, 0, 255, 254, 255, 255, 30, 40, 3, 3, 0, 0}},
       8, 1, std::string("\x01\x00\x01\xff\xff\x19\x03\x00", 8)},
      // Row i of the target averages source rows 2i and 2i + 1 (each block
      // sums to 2 mod 4 and rounds up).
      {"/1", 8, 4,
       {{0, 1, 2, 3, 4, 5, 6, 7}, {10, 11, 12, 13, 14, 15, 16, 17},
        {20, 21, 22, 23, 24, 25, 26, 27}, {30, 31, 32, 33, 34, 35, 36, 37}},
       4, 2, std::string("\x06\x08\x0a\x0c\x1a\x1c\x1e\x20", 8)},
      {"*1", 3, 2, {{0, 1, 2}, {10, 11, 12}}, 6, 4,
       std::string("\x00\x00\x01\x01\x02\x02"
                   "\x00\x00\x01\x01\x02\x02"
                   "\x0a\x0a\x0b\x0b\x0c\x0c"
                   "\x0a\x0a\x0b\x0b\x0c\x0c",
                   24)},
  };
}

// The source of a case: its rows as a file.
inline std::string PixelsSource(const PixelsCase& c) {
  return MakeBmp(c.w, c.h, [&](int x, int y) { return c.rows[static_cast<size_t>(y)][static_cast<size_t>(x)]; });
}

// Run as `op in.bmp out.bmp` on MakeBmp(w, h).
struct PixelsSize {
  const char* op;
  int32_t w, h;
};

inline std::vector<PixelsSize> PixelsSizeTable() {
  return {{"/1", 16, 8}, {"/2", 96, 100}, {"/3", 64, 24}, {"/1", 8, 2},
          {"*1", 7, 3},  {"*2", 5, 1},    {"*3", 4, 3},  {"*1", 1024, 3}};
}

}  // namespace haldup::testing
