// The text screen as the BIOS and the video memory hold it: characters and
// their attributes, written straight into the memory of the active page
// (B800h for a colour mode, B000h for the monochrome mode 7), and the cursor,
// read and moved through the BIOS (INT 10h).
//
// A screen is read from the BIOS when made (FromBios) and keeps its own
// cursor from then on; Show moves the BIOS's cursor there. The programs that
// write to the screen are its only writer while they run, as on DOS.
#pragma once

#include <cstdint>

namespace haldup::dos_runtime {

// A character with its attribute, as the video memory holds it: the
// character in the low byte.
using Cell = uint16_t;
inline constexpr Cell MakeCell(uint8_t character, uint8_t attribute) {
  return static_cast<Cell>(character | attribute << 8);
}

class TextScreen {
 public:
  // The screen of the current video mode, with the cursor where the BIOS
  // has it. A graphics mode gives a screen that is_text() denies; its cells
  // must not be used.
  static TextScreen FromBios();

  bool is_text() const { return is_text_; }
  uint8_t mode() const { return mode_; }
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  int row() const { return row_; }
  int column() const { return column_; }
  uint16_t segment() const { return segment_; }

  Cell CellAt(int row, int column) const;
  void SetCell(int row, int column, Cell cell);
  uint8_t AttributeAtCursor() const { return static_cast<uint8_t>(CellAt(row_, column_) >> 8); }

  // Writes `character` with `attribute` at the cursor and moves the cursor
  // one column on; past the last column, to the next row's first
  // (NewLine).
  void Put(uint8_t character, uint8_t attribute);
  // The cursor to the first column of the next row; on the last row the
  // screen scrolls up by one row, the new row blanks in `fill`.
  void NewLine(uint8_t fill);
  // The cursor to `column` (0-based) of its row.
  void SetColumn(int column);
  void SetCursor(int row, int column);
  // Every row one up, the last one blanks in `fill`.
  void ScrollUp(uint8_t fill);
  // Every cell a blank in `attribute`.
  void Clear(uint8_t attribute);

  // Moves the BIOS's cursor (INT 10h function 02h) to this screen's.
  void Show() const;

 private:
  uint16_t Offset(int row, int column) const {
    return static_cast<uint16_t>(page_offset_ + 2 * (row * columns_ + column));
  }

  bool is_text_ = false;
  uint8_t mode_ = 3;
  uint8_t page_ = 0;
  uint16_t segment_ = 0xB800;
  uint16_t page_offset_ = 0;
  int columns_ = 80;
  int rows_ = 25;
  int row_ = 0;
  int column_ = 0;
};

}  // namespace haldup::dos_runtime
