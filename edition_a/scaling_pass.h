// Edition A's scaling pass: one halving or doubling from the source name to the
// target name of the run state.
#pragma once

#include <array>
#include <cstdint>

#include "dos/files.h"
#include "edition_a/run_state.h"
#include "job/header_block.h"
#include "host/console.h"

namespace haldup::edition_a {

// The widest source row of a halving (4096) and the widest target row of a
// doubling (2 x 2048) both fit these buffers.
inline constexpr int32_t kRowBuffer = 4096;
inline constexpr int32_t kWidestHalving = kRowBuffer;
inline constexpr int32_t kWidestDoubling = kRowBuffer / 2;
// The 16-bit row counter: halving reads source row 2r + 1 <= 32767, so at most
// 32768 source rows; doubling's counter cannot pass 32767.
inline constexpr int32_t kTallestHalving = 32768;
inline constexpr int32_t kTallestDoubling = 32767;
// The lowest height whose double still fits a signed 32-bit header field.
inline constexpr int32_t kLowestDoubling = INT32_MIN / 2;

// The fixed buffers: zero at the start of the run, never cleared between rows or
// passes (a short source leaves the bytes of earlier reads in place).
struct PassBuffers {
  std::array<uint8_t, header::kHeaderBlockSize> source_header{};
  std::array<uint8_t, header::kHeaderBlockSize> target_header{};
  std::array<uint8_t, kRowBuffer> first_row{};
  std::array<uint8_t, kRowBuffer> second_row{};
  std::array<uint8_t, kRowBuffer> output_row{};
};

enum class PassEnd {
  kWritten,    // the target is written and both files closed
  kDataError,  // the data-error message was shown; the run ends
  kSizeError,  // the size message was shown; the run ends
};

// What a pass yields: how it ended, and whether its result is not what it
// should be (a write that did not store its bytes, a target that could not be
// created, a read that failed, not one that came short at the end, a source
// that passed its checks but is shorter than 1078 + w x h bytes, or, after the
// first pass, a temp name that does not hold the file the run moved there,
// which the pass takes as an empty source).
struct PassResult {
  PassEnd end = PassEnd::kWritten;
  bool not_in_place = false;
};

// Runs one pass. File results are not checked (the source's length apart);
// the ones that leave the result wrong are reported in not_in_place, and so is
// a source too short for its rows.
PassResult ScalingPass(const RunState& state, PassBuffers& buffers, dos::Files& files,
                       host::Console& console);

}  // namespace haldup::edition_a
