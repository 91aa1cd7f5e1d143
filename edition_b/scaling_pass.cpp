#include "edition_b/scaling_pass.h"

#include <algorithm>

#include "edition_b/record_file.h"
#include "job/names.h"
#include "job/rows.h"
#include "job/run.h"
#include "job/texts.h"

namespace haldup::edition_b {
namespace {

constexpr int kMessageStatus = 0;

header::Block HeaderBlock(std::array<uint8_t, kHeaderRecord>& record) {
  return header::Block(record.data(), header::kHeaderBlockSize);
}

// The message ends the run (false), as a break at it does.
bool Refuse(Screen& screen, RunEnd& end, std::string_view message) {
  if (!screen.Message(message)) return false;
  return end.End(kMessageStatus);
}

// The row helpers are forced inline: a record file whose address never leaves
// the pass keeps its window in registers through the byte loops.

// Source row `row` (w bytes) into `into`, one byte per request.
// Each yields false when a failure ended the run.

// Source row `row` (w bytes) into `into`, one byte per request.
[[gnu::always_inline]] inline bool ReadRow(RecordFile& source, int32_t row, int32_t w,
                                           uint8_t* into, FailureReport& report,
                                           FailurePlace seek, FailurePlace read) {
  const int32_t offset = header::kPixelDataOffset + row * w;
  if (!report.Check(source.Seek(static_cast<uint32_t>(offset)), seek)) return false;
  return w <= 0 || report.Check(source.ReadBytes(into, static_cast<uint32_t>(w)), read);
}

// n bytes of `row`, one byte per request.
[[gnu::always_inline]] inline bool WriteRow(RecordFile& target, const uint8_t* row, int32_t n,
                                            FailureReport& report, FailurePlace write) {
  return n <= 0 || report.Check(target.WriteBytes(row, static_cast<uint32_t>(n)), write);
}

}  // namespace

bool WithinLimits(char operation_character, int32_t w, int32_t h) {
  if (w < kMostNegative || h < kMostNegative || h > kTallest) return false;
  if (operation_character == job::kHalving) return w <= kWidestHalving && w % 2 == 0 && h % 2 == 0;
  return w <= kWidestDoubling;
}

bool ScalingPass(const RunState& state, std::string_view source_name, std::string_view target_name,
                 RecordBuffers& b, RunFiles& run_files, dos::Files& files, Screen& screen, FailureReport& report,
                 RunEnd& end) {
  RecordFile& source = run_files.source;
  RecordFile& target = run_files.target;

  if (!report.Check(source.Open(source_name, kHeaderRecord), place::kOpenSource)) return false;
  const RecordFile::RecordCount size = source.Size();
  if (!report.Check(size.code, place::kSourceSize)) return false;
  if (size.records < 1) return Refuse(screen, end, job::kDataErrorMessage);
  if (!report.Check(source.Seek(0), place::kSeekHeader)) return false;
  if (!report.Check(source.Read(b.source_header.data()), place::kReadHeader)) return false;
  b.target_header = b.source_header;
  if (!header::Validate(HeaderBlock(b.source_header), size.bytes)) {
    return Refuse(screen, end, job::kDataErrorMessage);
  }

  const int32_t w = header::biWidth(HeaderBlock(b.source_header));
  const int32_t h = header::biHeight(HeaderBlock(b.source_header));
  const bool halving = state.operation_character == job::kHalving;
  if (!WithinLimits(state.operation_character, w, h)) return Refuse(screen, end, job::kSizeMessage);
  const auto [new_width, new_height] = header::NewSize(halving, w, h);
  header::Derive(HeaderBlock(b.target_header), new_width, new_height);

  // The target is made twice over: create, write, close, delete, create, write.
  const dos::NewFile target_for = job::TargetFileFor(state.pass_number, state.pass_count);
  if (!report.Check(target.Create(target_name, kHeaderRecord, target_for), place::kCreateTarget) ||
      !report.Check(target.Write(b.target_header.data()), place::kWriteTargetHeader) ||
      !report.Check(target.Close(), place::kCloseNewTarget) ||
      !report.Check(DeleteFile(files, target_name), place::kDeleteNewTarget) ||
      !report.Check(target.Create(target_name, kHeaderRecord, target_for), place::kRecreateTarget) ||
      !report.Check(target.Write(b.target_header.data()), place::kRewriteTargetHeader) ||
      !report.Check(source.Close(), place::kCloseSourceAfterHeader) ||
      !report.Check(target.Close(), place::kCloseTargetAfterHeader)) {
    return false;
  }

  if (!report.Check(source.Open(source_name, kPixelRecord), place::kReopenSource) ||
      !report.Check(target.Open(target_name, kPixelRecord), place::kReopenTarget) ||
      // The first pixel byte replaces the last byte of the header record.
      !report.Check(target.Seek(header::kPixelDataOffset), place::kSeekPixelData)) {
    return false;
  }
  // Disk space is reserved ahead up to the image's end and no further.
  const int64_t pixel_bytes = int64_t{std::max(new_width, 0)} * std::max(new_height, 0);
  target.ExpectLength(std::max<uint64_t>(kHeaderRecord, header::kPixelDataOffset + pixel_bytes));

  uint8_t* first = b.first_row.data();
  uint8_t* second = b.second_row.data();
  uint8_t* output = b.output_row.data();
  if (halving) {
    for (int32_t r = 0; r < new_height; ++r) {
      if (!ReadRow(source, 2 * r, w, first, report, place::kHalvingSeekFirst, place::kHalvingReadFirst) ||
          !ReadRow(source, 2 * r + 1, w, second, report, place::kHalvingSeekSecond,
                   place::kHalvingReadSecond)) {
        return false;
      }
      rows::HalveRow(first, second, output, new_width);
      if (!WriteRow(target, output, new_width, report, place::kHalvingWrite)) return false;
      // The row is committed before the next one starts: a full disk shows
      // here. A row whose space is reserved reaches the disk with later ones,
      // at a flush that finds the buffer below full or at the target's close,
      // which then reports a device that fails.
      if (!report.Check(target.Flush(), place::kHalvingRowEnd)) return false;
      if (!screen.Progress(r + 1, new_height)) return false;
    }
  } else {
    for (int32_t r = 0; r < h; ++r) {
      if (!ReadRow(source, r, w, first, report, place::kDoublingSeek, place::kDoublingRead)) return false;
      rows::DoubleRow(first, output, w);
      if (!WriteRow(target, output, new_width, report, place::kDoublingWriteFirst) ||
          !WriteRow(target, output, new_width, report, place::kDoublingWriteSecond) ||
          !report.Check(target.Flush(), place::kDoublingRowEnd) || !screen.Progress(r + 1, h)) {
        return false;
      }
    }
  }

  // Flush: the pass's last progress text shows now.
  return screen.LineEnd() && screen.Flush() && report.Check(source.Close(), place::kCloseSource) &&
         report.Check(target.Close(), place::kCloseTarget);
}

}  // namespace haldup::edition_b
