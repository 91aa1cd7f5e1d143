#include "edition_c/scaling_pass.h"

#include <algorithm>
#include <array>

#include "job/rows.h"
#include "edition_c/locations.h"
#include "edition_c/progress.h"
#include "edition_c/texts.h"
#include "job/header_block.h"
#include "job/names.h"
#include "job/run.h"
#include "job/texts.h"

namespace haldup::edition_c {
namespace {

using c_runtime::Failed;
using c_runtime::Real;
using c_runtime::Store;
using c_runtime::Strings;

// The header block is read and written in two pieces: the file header and the
// information header as one string, then the palette.
constexpr int kHeaderString = 54;
constexpr int kPaletteString = 1024;
constexpr Real kPixelData = header::kPixelDataOffset;
// The widest doubling source: its target rows are 2048 bytes.
constexpr float kWidestDoubling = 1024;
// Halving accepts only widths that are a multiple of 8 and even heights; it has
// no upper width limit of its own (the string space sets one, error 14).
constexpr int kHalvingWidthStep = 8;
constexpr int kHalvingHeightStep = 2;
// Row counters are single-precision: past 2^24 adding 1 no longer changes them,
// and a loop over more rows would never end.
constexpr float kMostRows = 16777216;

// The row arithmetic takes the rows a piece at a time, copied out of the
// string space into buffers of the program's own and the result copied back:
// each byte goes out once and its result in once per row.
constexpr int32_t kRowPiece = 2048;  // source bytes of one piece of a halving row
uint8_t first_piece[kRowPiece];
uint8_t second_piece[kRowPiece];
uint8_t output_piece[kRowPiece];  // a halving's kRowPiece / 2, a doubling's kRowPiece
constexpr int32_t kDoublingPiece = kRowPiece / 2;  // source bytes of one piece of a doubling row

// Overwrites the 4 bytes of a field of the target's header string with x.
void PackField(c_runtime::Runtime& rt, ByteString& header_string, size_t offset, float x,
               c_runtime::At at) {
  ByteString packed = rt.strings.Pack32(x, at);
  Strings::Overwrite(header_string, static_cast<Real>(offset + 1), 4, packed, at);
}

// Where each of the header rules (header::kFieldRules, in their order) unpacks
// its field.
constexpr std::array<c_runtime::At, header::kFieldRules.size()> kFieldRuleAt{
    loc::kBitCount, loc::kOffBits, loc::kCompression};

// The header rules, tested in turn; the first one that fails ends the test,
// as does a field that cannot be unpacked (Failed).
bool MeetsFieldRules(const ByteString& header_string) {
  for (size_t i = 0; i < header::kFieldRules.size(); ++i) {
    const header::FieldRule& rule = header::kFieldRules[i];
    // A header string cut short (a read that stopped early) holds fewer bytes
    // than the field needs, or none: the unpack fails with error 5.
    const auto offset = static_cast<int32_t>(rule.offset);
    const int32_t value = rule.bytes == 2 ? Strings::Unpack16(header_string, offset, kFieldRuleAt[i])
                                          : Strings::Unpack32(header_string, offset, kFieldRuleAt[i]);
    if (Failed() || value != rule.required) return false;
  }
  return true;
}

// Whether the source's rows are padded (header::PaddedRows). The bytes are
// looked at directly, not unpacked: the rule itself never ends the run. A
// header string cut short of biSizeImage holds no product.
bool HasPaddedRows(const ByteString& header_string, int32_t width, int32_t height, Real length) {
  constexpr auto kField = static_cast<int32_t>(header::kBiSizeImage);
  uint32_t size_image = 0;
  if (header_string.length() >= kField + 4) {
    uint8_t field[4];
    header_string.CopyOut(kField, 4, field);
    size_image = static_cast<uint32_t>(header::ReadI32(field));
  }
  return header::PaddedRows(width, height, size_image, static_cast<int64_t>(length));
}

PassOutcome Message(c_runtime::Console& console, std::string_view message) {
  console.TextWrite(message);
  console.LineBreak();
  console.Flush();
  return PassOutcome::kMessage;
}

// One target row of a halving pass into the output row string (new_width
// bytes). Full source rows go through the shared row arithmetic; a row cut
// short is taken byte by byte, so that the first byte beyond its end fails with
// error 5 at its own step.
void BuildHalvedRow(const ByteString& first, const ByteString& second, ByteString& output,
              int32_t new_width) {
  if (new_width == 0) return;  // an empty output row: nothing to build
  if (first.length() >= 2 * new_width && second.length() >= 2 * new_width) {
    for (int32_t x = 0; x < new_width; x += kRowPiece / 2) {
      const int32_t n = std::min(new_width - x, kRowPiece / 2);
      first.CopyOut(2 * x, 2 * n, first_piece);
      second.CopyOut(2 * x, 2 * n, second_piece);
      rows::HalveRow(first_piece, second_piece, output_piece, n);
      output.CopyIn(x, output_piece, n);
    }
    return;
  }
  for (int32_t x = 1; x <= new_width && !Failed(); ++x) {
    const int a = Strings::CodeAt(first, 2 * x - 1, loc::kFirstRowOdd);
    const int b = Strings::CodeAt(second, 2 * x - 1, loc::kSecondRowOdd);
    const int c = Strings::CodeAt(first, 2 * x, loc::kFirstRowEven);
    const int d = Strings::CodeAt(second, 2 * x, loc::kSecondRowEven);
    const char q = static_cast<char>(rows::BlockAverage(a, b, c, d));
    Strings::Overwrite(output, x, 1, std::string_view(&q, 1), loc::kBlockAverage);
  }
}

// One source row of a doubling pass into the output row string (2 x width
// bytes). Full rows go through the shared row arithmetic; a row cut short is
// taken byte by byte, as in halving.
void BuildDoubledRow(const ByteString& row, ByteString& output, int32_t width) {
  if (width == 0) return;  // an empty output row: nothing to build
  if (row.length() >= width) {
    for (int32_t x = 0; x < width; x += kDoublingPiece) {
      const int32_t n = std::min(width - x, kDoublingPiece);
      row.CopyOut(x, n, first_piece);
      rows::DoubleRow(first_piece, output_piece, n);
      output.CopyIn(2 * x, output_piece, 2 * n);
    }
    return;
  }
  for (int32_t x = 1; x <= width && !Failed(); ++x) {
    const char v = static_cast<char>(Strings::CodeAt(row, x, loc::kRowByte));
    Strings::Overwrite(output, 2 * x - 1, 1, std::string_view(&v, 1), loc::kRowByte);
    Strings::Overwrite(output, 2 * x, 1, std::string_view(&v, 1), loc::kRowByte);
  }
}

void HalvingRows(c_runtime::Runtime& rt, ByteString& output, float w, float new_width,
                 float new_height) {
  c_runtime::FileTable& files = rt.files;
  const float last = Store(Real{new_height} - 1, loc::kHalvingRow);
  const auto width = static_cast<int32_t>(new_width);  // 0 to 16383: its string exists
  ByteString first;
  ByteString second;
  for (float r = 0; r <= last && !Failed(); r = Store(Real{r} + 1, loc::kHalvingRow)) {
    // Both row strings are let go before the next two are read, so that the
    // string space holds two source rows at any time, not three: a width that
    // fits for the first target row fits for all of them. The newer one goes
    // first: each then stands at the top of the space and gives its room back
    // at once, so the next two take the same room and no row costs a
    // compaction.
    second = ByteString();
    first = ByteString();
    files.PositionSet(kSourceFile, kPixelData + 2 * Real{r} * w, loc::kSeekFirstRow);
    first = files.ByteRead(kSourceFile, w, loc::kReadFirstRow);
    files.PositionSet(kSourceFile, kPixelData + (2 * Real{r} + 1) * w, loc::kSeekSecondRow);
    second = files.ByteRead(kSourceFile, w, loc::kReadSecondRow);
    BuildHalvedRow(first, second, output, width);
    files.ByteWrite(kTargetFile, output, loc::kWriteHalvedRow);
    ShowProgress(rt.console, Store(Real{r} + 1, loc::kHalvingRow), new_height);
  }
}

// Each source row becomes target rows 2r and 2r + 1: the output row string
// is written twice.
void DoublingRows(c_runtime::Runtime& rt, ByteString& output, float w, float h) {
  c_runtime::FileTable& files = rt.files;
  const float last = Store(Real{h} - 1, loc::kDoublingRow);
  const auto width = static_cast<int32_t>(w);  // 0 to 1024: its output row exists
  ByteString row;
  for (float r = 0; r <= last && !Failed(); r = Store(Real{r} + 1, loc::kDoublingRow)) {
    row = ByteString();
    files.PositionSet(kSourceFile, kPixelData + Real{r} * w, loc::kSeekRow);
    row = files.ByteRead(kSourceFile, w, loc::kReadRow);
    BuildDoubledRow(row, output, width);
    files.ByteWrite(kTargetFile, output, loc::kWriteDoubledRow);
    files.ByteWrite(kTargetFile, output, loc::kWriteDoubledRowAgain);
    ShowProgress(rt.console, Store(Real{r} + 1, loc::kDoublingRow), h);
  }
}

}  // namespace

PassOutcome ScalingPass(c_runtime::Runtime& rt, const RunState& state) {
  c_runtime::FileTable& files = rt.files;
  Strings& s = rt.strings;

  files.BinaryOpen(state.source_name, kSourceFile, loc::kOpenSource);
  const Real length = files.FileLength(kSourceFile, loc::kSourceLength);
  if (Failed()) return PassOutcome::kFailed;
  if (length < header::kHeaderBlockSize) {
    return Message(rt.console, job::kDataErrorMessage);
  }
  float w = 0;
  float h = 0;
  float new_width = 0;
  float new_height = 0;
  const bool halving = Strings::Compare(state.operation_character,
                                        std::string_view(&job::kHalving, 1)) == 0;
  {
    // The header strings live until the target holds its header block.
    ByteString source_header = files.ByteRead(kSourceFile, kHeaderString, loc::kReadHeader);
    ByteString target_header = s.Copy(source_header, loc::kCopyHeader);
    const bool meets_rules = MeetsFieldRules(source_header);
    if (Failed()) return PassOutcome::kFailed;
    if (!meets_rules) return Message(rt.console, job::kDataErrorMessage);
    const int32_t width = Strings::Unpack32(source_header, static_cast<int32_t>(header::kBiWidth), loc::kWidth);
    const int32_t height = Strings::Unpack32(source_header, static_cast<int32_t>(header::kBiHeight), loc::kHeight);
    if (Failed()) return PassOutcome::kFailed;
    if (HasPaddedRows(source_header, width, height, length)) {
      return Message(rt.console, job::kDataErrorMessage);
    }
    w = Store(width, loc::kWidth);
    h = Store(height, loc::kHeight);
    if (Failed()) return PassOutcome::kFailed;

    if (halving) {
      // The height is tested only once the width has passed.
      const bool refused = c_runtime::IntRemainder(w, kHalvingWidthStep, loc::kWidthModulo) != 0 ||
                           c_runtime::IntRemainder(h, kHalvingHeightStep, loc::kHeightModulo) != 0;
      if (Failed()) return PassOutcome::kFailed;
      if (refused) return Message(rt.console, job::kSizeMessage);
      new_width = Store(c_runtime::Divide(w, 2, loc::kNewWidth), loc::kNewWidth);
      new_height = Store(c_runtime::Divide(h, 2, loc::kNewHeight), loc::kNewHeight);
    } else {
      if (w > kWidestDoubling || h > kMostRows) return Message(rt.console, job::kSizeMessage);
      new_width = Store(2 * Real{w}, loc::kNewWidth);
      new_height = Store(2 * Real{h}, loc::kNewHeight);
    }
    const float image_size = Store(Real{new_height} * new_width, loc::kImageSize);
    const float file_size = Store(kPixelData + image_size, loc::kFileSize);
    PackField(rt, target_header, header::kBiWidth, new_width, loc::kPackWidth);
    PackField(rt, target_header, header::kBiHeight, new_height, loc::kPackHeight);
    PackField(rt, target_header, header::kBiSizeImage, image_size, loc::kPackImageSize);
    PackField(rt, target_header, header::kBfSize, file_size, loc::kPackFileSize);
    if (Failed()) return PassOutcome::kFailed;

    const dos::NewFile target_for =
        job::TargetFileFor(static_cast<int>(state.pass_number), static_cast<int>(state.pass_count));
    files.OutputOpen(state.target_name, kTargetFile, loc::kCreateTarget, target_for);
    files.Close(kTargetFile, loc::kCloseCreatedTarget);
    files.BinaryOpen(state.target_name, kTargetFile, loc::kOpenTargetBinary, target_for);
    // Disk space is reserved ahead up to the image's end and no further.
    // Two singles' product is exact in double precision.
    files.ExpectLength(kTargetFile, header::kPixelDataOffset +
                                        static_cast<uint64_t>(double{std::max(new_width, 0.0f)} *
                                                              std::max(new_height, 0.0f)));
    files.ByteWrite(kTargetFile, target_header, loc::kWriteHeader);
  }
  {
    ByteString palette = files.ByteRead(kSourceFile, kPaletteString, loc::kReadPalette);
    files.ByteWrite(kTargetFile, palette, loc::kWritePalette);
  }

  // Made once per pass and overwritten in place for every row.
  ByteString output = s.Repeat(new_width, 0, loc::kOutputRow);
  if (Failed()) return PassOutcome::kFailed;
  if (halving) {
    HalvingRows(rt, output, w, new_width, new_height);
  } else {
    DoublingRows(rt, output, w, h);
  }
  rt.console.LineBreak();
  rt.console.Flush();  // the pass's last progress text shows now
  files.Close(kSourceFile, loc::kCloseSourceAfterPass);
  files.Close(kTargetFile, loc::kCloseTargetAfterPass);
  return Failed() ? PassOutcome::kFailed : PassOutcome::kWritten;
}

}  // namespace haldup::edition_c
