// The compressed sources that every edition refuses as it refuses a source
// of four bits per pixel. The safe-in-use test holds each edition's Linux
// program to that; the DOS comparison (tests/dosbox_tables) runs the same
// set-ups on the DOS programs too and holds their outcome to the Linux
// programs'.
#pragma once

#include <cstdint>
#include <string>

#include "tests/support/bmp.h"
#include "tests/support/process.h"

namespace haldup::testing {

// The biCompression values of the cases: run-length coded of 8 and of 4 bits,
// bit fields.
inline constexpr uint8_t kCompressions[] = {1, 2, 3};

// A folder for a run of `/1 in.bmp out.bmp`: in.bmp MakeBmp(16, 4) with
// biCompression `compression`, or for 0 with biBitCount 4 (the source that
// the compressed ones are held to), and an old out.bmp.
inline void PrepareCompressedCase(const TempDir& dir, uint8_t compression) {
  std::string bytes = MakeBmp(16, 4);
  if (compression == 0) {
    bytes[28] = 4;
  } else {
    bytes[30] = static_cast<char>(compression);
  }
  WriteFile(dir / "in.bmp", bytes);
  WriteFile(dir / "out.bmp", "old");
}

}  // namespace haldup::testing
