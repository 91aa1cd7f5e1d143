#include "edition_a/scaling_pass.h"

#include <charconv>
#include <cstring>
#include <span>

#include "job/names.h"
#include "job/rows.h"
#include "job/run.h"
#include "job/text_field.h"
#include "job/texts.h"

namespace haldup::edition_a {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A message's line in its field: a line end and a blank before the longer
// message, a line end after it, and the field's terminator.
constexpr size_t kMessageLine = 3 + job::kSizeMessage.size() + kLineEnd.size() + 1;
static_assert(job::kSizeMessage.size() >= job::kDataErrorMessage.size());

// Shows the progress line: back to column 1 of the cursor's row, then the
// truncated percentage and "% ".
void ShowProgress(host::Console& console, int32_t done, int32_t total) {
  auto percentage = static_cast<int16_t>(done * 100.0 / total);
  char text[8];
  auto [end, ec] = std::to_chars(text, text + 6, percentage);
  *end++ = '%';
  *end++ = ' ';
  console.ScreenColumn(1);
  console.Out(std::string_view(text, static_cast<size_t>(end - text)));
}

class Pass {
 public:
  Pass(PassBuffers& b, dos::Files& files, host::Console& console)
      : b_(b), files_(files), console_(console) {}

  PassResult Run(const RunState& state) {
    // After the first pass the source is the run's own result under the temp
    // name: the file that the run moved there, and no other. When the move
    // failed, or another file stands there now (a link, or an image that
    // someone else put there), the open fails and the pass takes the temp
    // name as empty; the result is then not in place, whatever the message
    // says.
    const bool own_result = state.pass_number > 1;
    const dos::Opened source =
        files_.Open(state.source_name, own_result ? dos::OpenOf::kMovedHere : dos::OpenOf::kAnyFile);
    source_ = source.handle;
    if (source.error != dos::DosError::kNone && own_result) not_in_place_ = true;
    const int64_t length = files_.Size(source_).length;
    source_length_ = length;
    if (length < 1) return Fail(PassEnd::kDataError);
    files_.Seek(source_, 0);
    Read(b_.source_header.data(), header::kHeaderBlockSize);
    b_.target_header = b_.source_header;
    if (!header::Validate(b_.source_header, length)) return Fail(PassEnd::kDataError);

    const int32_t w = header::biWidth(b_.source_header);
    const int32_t h = header::biHeight(b_.source_header);
    const bool halving = state.operation_character == job::kHalving;
    if (!WithinLimits(halving, w, h)) return Fail(PassEnd::kSizeError);
    // A source shorter than its rows goes through the rows all the same (the
    // rows past its end repeat bytes read before), but its result is not the
    // image: the run must not end as a success. Told here, by the length,
    // once per pass; the reads themselves take a short count for no failure.
    if (length < FullLength(w, h)) not_in_place_ = true;
    const auto [new_width, new_height] = header::NewSize(halving, w, h);
    header::Derive(b_.target_header, new_width, new_height);

    dos::Opened created = files_.Create(state.target_name, job::TargetFileFor(state.pass_number, state.pass_count));
    if (created.error != dos::DosError::kNone) not_in_place_ = true;
    files_.Close(created.handle);
    target_ = files_.Open(state.target_name).handle;
    Write(b_.target_header.data(), header::kHeaderBlockSize);

    if (halving) {
      HalvingRows(w, new_width, new_height);
    } else {
      DoublingRows(w, new_width, h);
    }

    console_.Out(kLineEnd);
    console_.Flush();  // the pass's last progress text shows now
    files_.Close(source_);
    if (!files_.Close(target_).ok()) not_in_place_ = true;
    return {PassEnd::kWritten, not_in_place_};
  }

 private:
  static bool WithinLimits(bool halving, int32_t w, int32_t h) {
    // Negative widths and row counts past the 16-bit counter are refused too:
    // the row arithmetic cannot address them.
    if (halving) {
      return w <= kWidestHalving && w % 2 == 0 && h % 2 == 0 && h <= kTallestHalving && w >= 0;
    }
    // A height so far below zero that its double does not fit the header's
    // 32-bit field is refused too: the field would wrap to a positive height
    // and claim rows that the pass, which moves no row of a negative height,
    // never writes.
    return w <= kWidestDoubling && w >= 0 && h <= kTallestDoubling && h >= kLowestDoubling;
  }

  // The length of a source whose header block holds w and h: the header block
  // and h packed rows of w bytes (no rows when either is below 1). In 64 bits:
  // no overflow for any 32-bit width and height.
  static int64_t FullLength(int32_t w, int32_t h) {
    const int64_t rows = w < 1 || h < 1 ? 0 : int64_t{w} * h;
    return header::kPixelDataOffset + rows;
  }

  // The message stands on a line of its own, after a blank.
  PassResult Fail(PassEnd end) {
    job::TextField<kMessageLine> text;
    text.Assign("\r\n ");
    text.Append(end == PassEnd::kDataError ? job::kDataErrorMessage : job::kSizeMessage);
    text.Append(kLineEnd);
    console_.Out(text);
    console_.Flush();
    return {end, not_in_place_};
  }

  // A short count is no failed read (a source shorter than its header
  // promises leaves the buffer's earlier bytes in place; Run tells such a
  // source by its length), but a read the device failed leaves the result
  // wrong: the run must not end as a success.
  void Read(uint8_t* into, uint32_t n) {
    if (files_.Read(source_, into, n).error != dos::DosError::kNone) not_in_place_ = true;
  }

  void ReadRow(int32_t row, int32_t w, uint8_t* into) {
    files_.Seek(source_, static_cast<uint32_t>(header::kPixelDataOffset + row * w));
    Read(into, static_cast<uint32_t>(w));
  }

  // The n bytes of source rows from `row` on, in the source's file buffer
  // itself (valid until the next source call), when it holds them all; null
  // otherwise, and then nothing is taken. failed is set when the read that
  // fills the buffer failed. The last n bytes that the source holds whole
  // are never taken in place: they are read into the pass's rows, which rows
  // past the end of a short source repeat.
  const uint8_t* InBuffer(int32_t row, int32_t w, uint32_t n, bool& failed) {
    failed = false;
    dos::BufferedFile* source = files_.Buffer(source_);
    const auto offset = static_cast<uint32_t>(header::kPixelDataOffset + row * w);
    if (!source || uint64_t{offset} + 2 * uint64_t{n} > static_cast<uint64_t>(source_length_)) return nullptr;
    source->Seek(offset);
    const dos::BufferedFile::Bytes ahead = source->ReadAhead();
    if (ahead.error != dos::DosError::kNone) {
      not_in_place_ = true;
      failed = true;
      return nullptr;
    }
    if (ahead.size < n) return nullptr;
    source->Consumed(n);
    return ahead.at;
  }

  void Write(const uint8_t* bytes, size_t n) {
    dos::Transfer t = files_.Write(target_, bytes, static_cast<uint32_t>(n));
    if (t.count != n || t.error != dos::DosError::kNone) not_in_place_ = true;
  }

  // Room for the next n bytes of the target in its file buffer, where the row
  // is made (Made then counts them); null when the buffer has no room for them
  // (the bytes written out to make it did not land: the row is lost).
  uint8_t* Room(size_t n) {
    dos::BufferedFile* target = files_.Buffer(target_);
    if (!target) return nullptr;
    const dos::BufferedFile::Space room = target->Room(static_cast<uint32_t>(n));
    if (!room.written_out.ok()) {
      not_in_place_ = true;
      return nullptr;
    }
    return room.at;
  }
  void Made(size_t n) { files_.Buffer(target_)->Wrote(static_cast<uint32_t>(n)); }

  // The rows are taken from the source's file buffer and made in the
  // target's, when they can be: the pass then copies no row.
  void HalvingRows(int32_t w, int32_t new_width, int32_t new_height) {
    for (int16_t r = 0; r < new_height; ++r) {
      // The second row follows the first in the file.
      bool failed = false;
      const uint8_t* first = InBuffer(2 * r, w, 2 * static_cast<uint32_t>(w), failed);
      // (No pointer arithmetic on a row that is not in the buffer.)
      const uint8_t* second = first != nullptr ? first + w : nullptr;
      if (!first) {
        // Into the pass's own rows (the first is lost when its read failed).
        if (!failed) ReadRow(2 * r, w, b_.first_row.data());
        ReadRow(2 * r + 1, w, b_.second_row.data());
        first = b_.first_row.data();
        second = b_.second_row.data();
      }
      if (uint8_t* out = Room(static_cast<size_t>(new_width))) {
        rows::HalveRow(first, second, out, new_width);
        Made(static_cast<size_t>(new_width));
      } else if (files_.Buffer(target_) == nullptr) {
        rows::HalveRow(first, second, b_.output_row.data(), new_width);
        Write(b_.output_row.data(), static_cast<size_t>(new_width));
      }
      ShowProgress(console_, r + 1, new_height);
    }
  }

  void DoublingRows(int32_t w, int32_t new_width, int32_t h) {
    const auto row = static_cast<size_t>(new_width);
    for (int16_t r = 0; r < h; ++r) {
      bool failed = false;
      const uint8_t* source = InBuffer(r, w, static_cast<uint32_t>(w), failed);
      if (!source) {
        if (!failed) ReadRow(r, w, b_.first_row.data());
        source = b_.first_row.data();
      }
      if (uint8_t* out = Room(2 * row)) {
        rows::DoubleRow(source, out, w);
        std::memcpy(out + row, out, row);
        Made(2 * row);
      } else if (files_.Buffer(target_) == nullptr) {
        rows::DoubleRow(source, b_.output_row.data(), w);
        Write(b_.output_row.data(), row);
        Write(b_.output_row.data(), row);
      }
      ShowProgress(console_, r + 1, h);
    }
  }

  PassBuffers& b_;
  dos::Files& files_;
  host::Console& console_;
  bool not_in_place_ = false;
  int64_t source_length_ = 0;
  dos::Handle source_ = dos::kNoHandle;
  dos::Handle target_ = dos::kNoHandle;
};

}  // namespace

PassResult ScalingPass(const RunState& state, PassBuffers& buffers, dos::Files& files,
                       host::Console& console) {
  return Pass(buffers, files, console).Run(state);
}

}  // namespace haldup::edition_a
