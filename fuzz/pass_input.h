// The input of the whole-run fuzzers: one byte for the operation and the pass
// count, then the first 54 bytes of the source's header block (file header and
// information header), then its pixel data; the palette between them is a
// fixed one, so that the fuzzer spends its time on the fields and the rows. An
// input shorter than 55 bytes is the whole source file as it is (a source
// shorter than its header block).
//
// Runs stay small: an input whose passes would move more than a target's
// bound of pixels (the source's and the target's of every pass that the
// edition's size limits let through) is skipped, so that every run ends in
// milliseconds. The sizes it may declare are not bounded: a size that the
// edition refuses costs the run nothing, so zero, negative and 16-bit edge
// sizes, and widths and heights past the limits, still come through.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fake_console.h"
#include "tests/support/memory_files.h"

namespace haldup::fuzz {

// The sizes past which an edition refuses a pass before it moves a row (its
// message, or a failure at the start of the pass).
struct SizeLimits {
  int64_t widest_halving;   // source width
  int64_t widest_doubling;  // source width
  int64_t tallest;          // source rows, either sign
};
// The most pixels (sources' and targets' together) that the passes of one
// input may move.
inline constexpr int64_t kMostPixelsMoved = int64_t{1} << 17;
inline constexpr size_t kInfoHeaderEnd = 54;
inline constexpr size_t kPaletteSize = 1024;

struct PassInput {
  std::vector<std::string> args;
  std::string source;
};

inline int32_t Field32(const std::string& bytes, size_t at) {
  if (bytes.size() < at + 4) return 0;
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  return static_cast<int32_t>(v);
}

inline std::optional<PassInput> DecodePassInput(const uint8_t* data, size_t size, const SizeLimits& limits,
                                                int64_t most_pixels) {
  if (size < 1) return std::nullopt;
  const char operation = (data[0] & 1) ? '*' : '/';
  const int passes = 1 + (data[0] >> 1) % 3;
  PassInput input;
  input.args = {std::string{operation, static_cast<char>('0' + passes)}, "in.bmp", "out.bmp"};
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  size -= 1;
  if (size < kInfoHeaderEnd + 1) {
    input.source.assign(bytes, size);
  } else {
    input.source.assign(bytes, kInfoHeaderEnd);
    for (size_t i = 0; i < kPaletteSize; ++i) input.source.push_back(static_cast<char>(i / 4));
    input.source.append(bytes + kInfoHeaderEnd, size - kInfoHeaderEnd);
  }
  // The pixels the passes would move: each pass's source and target, until a
  // pass that the limits refuse, each row counted one pixel wider (a row of no
  // pixels costs its turn of the loop all the same).
  int64_t w = std::llabs(Field32(input.source, 18));
  int64_t h = std::llabs(Field32(input.source, 22));
  int64_t moved = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const bool halving = operation == '/';
    if (w > (halving ? limits.widest_halving : limits.widest_doubling) || h > limits.tallest) break;
    const int64_t source = (w + 1) * h;
    w = halving ? w / 2 : w * 2;
    h = halving ? h / 2 : h * 2;
    moved += source + (w + 1) * h;
    if (moved > most_pixels) return std::nullopt;
  }
  return input;
}

// A run on memory files holding the source as in.bmp.
struct PassRun {
  testing::MemoryFiles disk;
  testing::FakeConsole console;
  int status = -1;
};

// Checks what every edition owes every run: the user's source unchanged and
// every file closed.
inline void CheckCommon(const PassRun& run, const PassInput& input) {
  if (run.disk.Get("in.bmp") != input.source || !run.disk.Exists("in.bmp")) std::abort();
  if (run.disk.open_descriptors() != 0) std::abort();
}

}  // namespace haldup::fuzz
