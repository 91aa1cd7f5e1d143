// The DOS layer's screen: text written straight to the screen at the cursor,
// with the cursor's column tracked.
//
// The screen is the controlling terminal, told what to do by the console's
// typed calls. A process without one uses standard error instead: the same
// text, a line break as CR LF, a move to column 1 as CR, no other moves and no
// colours.
// The cursor is taken to stand in column 1 when the screen is made (as it does
// after a command is typed); the screen never asks the terminal where it is.
#pragma once

#include <string_view>

#include "host/console.h"

namespace haldup::dos {

class Screen {
 public:
  explicit Screen(host::Console& console);

  bool on_terminal() const { return terminal_; }
  int width() const { return width_; }
  // The cursor's column, 1-based.
  int column() const { return column_; }

  // Writes printable bytes at the cursor. When a byte fills the last column the
  // cursor goes on to column 1 of the next row, as on the DOS screen (a terminal
  // would hold it at the margin).
  void Write(std::string_view text);
  // Cursor to column 1 of the next row.
  void LineBreak();
  // Cursor to a column (1 to width) of its row, without clearing the row.
  // Without a terminal only the return to column 1 reaches the stream.
  void MoveToColumn(int column);
  // MoveToColumn(1), then Write(text): a row written over from its start. A
  // text that fits in the row goes to the screen in one call with the move: a
  // progress line rewritten after every row is one output.
  void Rewrite(std::string_view text);
  // Colours from here on, the terminal's own again, blinking off: on a
  // terminal only.
  void SetColours(host::Colour foreground, host::Colour background);
  void DefaultColours();
  void BlinkOff();
  // Writes what the console holds back (host::Console::Flush): at the end of
  // a pass and after a message, where the text must be seen.
  void Flush() { console_.Flush(); }

 private:
  void Emit(std::string_view text);

  host::Console& console_;
  bool terminal_;
  int width_;
  int column_ = 1;
};

}  // namespace haldup::dos
