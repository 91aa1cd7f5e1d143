// Edition B's scaling pass: one halving or doubling from the source name to the
// target name of the run state, through files of records.
//
// The pass yields true once the target is written and both files are closed.
// It ends the run itself (run_end.h: it yields false) with the data-error or
// the size message (exit status 0), with the failure report at the first
// failing file operation, or on a break noticed at a progress update.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "dos/files.h"
#include "edition_b/command_line.h"
#include "edition_b/failure_report.h"
#include "edition_b/record_file.h"
#include "edition_b/run_end.h"
#include "edition_b/screen.h"
#include "job/header_block.h"

namespace haldup::edition_b {

// The header record: the header block and one byte more, which is the source's
// first pixel byte.
inline constexpr uint32_t kHeaderRecord = header::kHeaderBlockSize + 1;
inline constexpr uint32_t kPixelRecord = 1;

// The row buffers hold 2048 bytes: halving reads source rows of at most 2048
// bytes, doubling builds target rows of at most 2 x 1024.
inline constexpr int32_t kRowBuffer = 2048;
inline constexpr int32_t kWidestHalving = kRowBuffer;
inline constexpr int32_t kWidestDoubling = kRowBuffer / 2;
// The 16-bit row arithmetic: halving reads source row 2r + 1 <= 32767 and
// doubling's row number ends at 32767, so at most 32768 source rows either way;
// sizes below kMostNegative are out of its reach too.
inline constexpr int32_t kTallest = 32768;
inline constexpr int32_t kMostNegative = -16384;

// The fixed buffers of the run: zero at its start, never cleared between rows
// or passes.
struct RecordBuffers {
  std::array<uint8_t, kHeaderRecord> source_header{};
  std::array<uint8_t, kHeaderRecord> target_header{};
  std::array<uint8_t, kRowBuffer> first_row{};
  std::array<uint8_t, kRowBuffer> second_row{};
  std::array<uint8_t, kRowBuffer> output_row{};
};

// Whether the row arithmetic can carry a source of width w and height h.
bool WithinLimits(char operation_character, int32_t w, int32_t h);

// The record files of a run: made once, before any file is touched, and used
// by every pass, so that no pass needs memory of its own.
struct RunFiles {
  explicit RunFiles(dos::Files& files) : source(files), target(files), temp(files) {}
  RecordFile source;
  RecordFile target;
  RecordFile temp;  // clearing the temp name
};

// One pass from `source_file` to `target_file` (the names as the file
// operations use them, or the files they lead to when they are links: the
// temp name is the source of every pass after the first).
[[nodiscard]] bool ScalingPass(const RunState& state, std::string_view source_file,
                               std::string_view target_file, RecordBuffers& buffers, RunFiles& run_files,
                               dos::Files& files, Screen& screen, FailureReport& report, RunEnd& end);

}  // namespace haldup::edition_b
