/*
 * Takes the mode, page, size and cursor from the BIOS once, in FromBios, and from then on works on
 * its own copy. CellAt and SetCell reach video memory without checking row or column, so the
 * cursor functions keep row_ and column_ inside the screen. Put passes to NewLine at the right
 * edge, and NewLine to ScrollUp on the last row. The visible cursor stays put until Show.
 */
#include "dos_runtime/text_screen.h"

#include "dos_runtime/far.h"

namespace haldup::dos_runtime {
namespace {

// The BIOS's data: the offset of the active page in video memory, and the
// last row's number (kept by EGA and later adapters; 0 on the older ones,
// whose text screens have 25 rows).
constexpr uint16_t kPageStart = 0x4E;
constexpr uint16_t kLastRow = 0x84;
constexpr int kClassicRows = 25;

constexpr uint8_t kMonochromeMode = 7;
constexpr uint16_t kMonochromeMemory = 0xB000;
constexpr uint16_t kColourMemory = 0xB800;

// INT 10h with BP kept: some BIOSes do not keep it.
struct VideoRegisters {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};
// The registers go in from r and come back into it, so the caller finds the answer in the same
// object.
void Video(VideoRegisters& r) {
  asm volatile(
      "push %%ebp\n\t"
      "int $0x10\n\t"
      "pop %%ebp"
      : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
      :
      : "memory", "cc");
}

}  // namespace

TextScreen TextScreen::FromBios() {
  TextScreen screen;
  VideoRegisters mode;
  mode.ax = 0x0F00;
  Video(mode);
  // Bit 7 only tells that the mode was set without clearing the screen; left in, mode 83h would
  // not count as text.
  screen.mode_ = static_cast<uint8_t>(mode.ax & 0x7F);
  screen.columns_ = mode.ax >> 8;
  screen.page_ = static_cast<uint8_t>(mode.bx >> 8);
  screen.is_text_ = screen.mode_ <= 3 || screen.mode_ == kMonochromeMode;
  screen.segment_ = screen.mode_ == kMonochromeMode ? kMonochromeMemory : kColourMemory;
  screen.page_offset_ = PeekWord(kBiosData, kPageStart);
  int last_row = PeekByte(kBiosData, kLastRow);
  // The byte is a row number, not a count: 49 gives 50 rows, and anything below 24 gives 25.
  screen.rows_ = last_row >= kClassicRows - 1 ? last_row + 1 : kClassicRows;
  if (screen.columns_ == 0) screen.columns_ = 80;
  VideoRegisters cursor;
  cursor.ax = 0x0300;
  cursor.bx = static_cast<uint16_t>(screen.page_ << 8);
  Video(cursor);
  screen.row_ = cursor.dx >> 8;
  screen.column_ = cursor.dx & 0xFF;
  if (screen.row_ >= screen.rows_) screen.row_ = screen.rows_ - 1;
  if (screen.column_ >= screen.columns_) screen.column_ = screen.columns_ - 1;
  return screen;
}

Cell TextScreen::CellAt(int row, int column) const { return PeekWord(segment_, Offset(row, column)); }

void TextScreen::SetCell(int row, int column, Cell cell) { PokeWord(segment_, Offset(row, column), cell); }

void TextScreen::Put(uint8_t character, uint8_t attribute) {
  SetCell(row_, column_, MakeCell(character, attribute));
  // Wrapping at once keeps column_ below columns_; a character in the last cell of the last row
  // therefore scrolls straight away.
  if (++column_ == columns_) NewLine(attribute);
}

void TextScreen::NewLine(uint8_t fill) {
  column_ = 0;
  if (row_ + 1 < rows_) {
    ++row_;
  } else {
    ScrollUp(fill);
  }
}

void TextScreen::SetColumn(int column) {
  if (column < 0) column = 0;
  if (column >= columns_) column = columns_ - 1;
  column_ = column;
}

void TextScreen::SetCursor(int row, int column) {
  if (row < 0) row = 0;
  if (row >= rows_) row = rows_ - 1;
  row_ = row;
  SetColumn(column);
}

void TextScreen::ScrollUp(uint8_t fill) {
  // Top row first: each row is copied up before the next step overwrites it.
  for (int r = 1; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) SetCell(r - 1, c, CellAt(r, c));
  }
  for (int c = 0; c < columns_; ++c) SetCell(rows_ - 1, c, MakeCell(' ', fill));
}

void TextScreen::Clear(uint8_t attribute) {
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < columns_; ++c) SetCell(r, c, MakeCell(' ', attribute));
  }
}

void TextScreen::Show() const {
  VideoRegisters r;
  r.ax = 0x0200;
  r.bx = static_cast<uint16_t>(page_ << 8);
  // Row in the high byte: row 5, column 10 gives 050Ah.
  r.dx = static_cast<uint16_t>(row_ << 8 | column_);
  Video(r);
}

}  // namespace haldup::dos_runtime
