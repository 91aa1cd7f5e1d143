// The input of the whole-run fuzzers: one byte for the operation and the pass
// count, then the first 54 bytes of the source's header block (file header and
// information header), then its pixel data; the palette between them is a
// fixed one, so that the fuzzer spends its time on the fields and the rows. An
// input shorter than 55 bytes is the whole source file as it is (a source
// shorter than its header block).
//
// Runs stay small: a source whose width x height, grown by the doublings
// asked for, passes kMostPixels (or a target's own smaller bound) is skipped,
// so that every run ends in milliseconds. Zero, negative and 16-bit edge sizes still come through.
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

inline constexpr int64_t kMostPixels = int64_t{1} << 20;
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

inline std::optional<PassInput> DecodePassInput(const uint8_t* data, size_t size,
                                                int64_t most_pixels = kMostPixels) {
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
  const int64_t w = std::llabs(Field32(input.source, 18));
  const int64_t h = std::llabs(Field32(input.source, 22));
  const int64_t growth = operation == '*' ? int64_t{1} << (2 * (passes - 1)) : 1;
  if (w > most_pixels || h > most_pixels || w * h * growth > most_pixels) return std::nullopt;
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
