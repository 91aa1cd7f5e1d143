// The console of edition C's run-time layer: text straight to the screen at the cursor, light
// grey on black, with the column rules of the run-time layer on top of the
// screen's own (a row that fills moves the cursor to the next row).
//
// Column numbers are 1-based. The screen is the controlling terminal; without
// one, standard error (dos::Screen). Once the run has failed (run_error.h),
// nothing is written, moved or flushed, and the colours stay as they are set.
#pragma once

#include <cstddef>
#include <string_view>

#include "dos/screen.h"
#include "edition_c/runtime/numbers.h"
#include "edition_c/runtime/run_error.h"
#include "host/console.h"

namespace haldup::c_runtime {

// The longest number text: sign, up to 18 digits of a whole number (or the
// 16 bytes of decimal_text.h's text), blank.
inline constexpr size_t kNumberTextMax = 24;
// Tab targets beyond this column mean column 1.
inline constexpr int kTabLimit = 256;

class Console {
 public:
  explicit Console(host::Console& console);

  int width() const { return screen_.width(); }
  int column() const { return screen_.column(); }  // the cursor's, 1-based

  // Light grey on black from here on (on a terminal).
  void SetColours();
  // The terminal's own colours again (at the end of the run).
  void ResetColours();

  // line break: the cursor to column 1 of the next row.
  void LineBreak();
  // text write: when the cursor's column counted from 0 plus the text's length
  // exceeds the width, a line break comes first; then the bytes, continuing on
  // the next row when a row is full. Codes 13 and 10 each act as a line break,
  // code 9 writes blanks up to the next column (counted from 0) that is a
  // multiple of 8.
  void TextWrite(std::string_view text);
  // number write: the number text of x (NumberText), written as a text write.
  void NumberWrite(Real x);
  // column move (col): to column col of the cursor's row, which keeps its text;
  // col outside 1..width: error 5 (error 6 outside 16 bits).
  void ColumnMove(Real col, At at);
  // tab (n): the target column is ((n - 1) mod width) + 1, and column 1 when n
  // is below 1 or above 256; when the cursor stands beyond it, a line break
  // comes first; then blanks up to it. Error 6 when n does not fit 16 bits.
  void Tab(Real n, At at);
  // Writes what the console holds back: the text shows now.
  void Flush() {
    if (!Failed()) screen_.Flush();
  }

 private:
  void WriteBlanks(int count);

  dos::Screen screen_;
};

// The number text of x into `out` (at least kNumberTextMax bytes); yields its
// length. A whole number is its sign position (a blank for zero and positive
// values, "-" for negative ones), its digits without leading zeros and one
// blank: 50 gives " 50 ", 0 " 0 ", -3 "-3 ". Other values (never written by
// edition C) show up to 7 significant digits in the same frame.
size_t NumberText(Real x, char* out);

}  // namespace haldup::c_runtime
