/*
 * Splits text at the right margin and keeps its own count of the cursor's column. Between calls
 * that count stays from 1 to the width, which Write relies on to work out the room left. Emit only
 * sends text, so its callers advance the count themselves.
 */
#include "dos/screen.h"

namespace haldup::dos {

Screen::Screen(host::Console& console)
    : console_(console),
      terminal_(console.HasTerminal()),
      width_(terminal_ ? console.TerminalWidth() : 80) {}

void Screen::Emit(std::string_view text) {
  if (terminal_) {
    console_.ScreenText(text);
  } else {
    console_.Err(text);
  }
}

void Screen::Write(std::string_view text) {
  while (!text.empty()) {
    // At width 80 and column 79 the room is 2: five characters go out as two, a line break, then
    // three, leaving the column at 4.
    size_t room = static_cast<size_t>(width_ - column_ + 1);
    std::string_view piece = text.substr(0, room);
    Emit(piece);
    text.remove_prefix(piece.size());
    column_ += static_cast<int>(piece.size());
    if (column_ > width_) LineBreak();
  }
}

void Screen::LineBreak() {
  if (terminal_) {
    console_.ScreenEndLine();
  } else {
    console_.Err("\r\n");
  }
  column_ = 1;
}

void Screen::MoveToColumn(int column) {
  column = column < 1 ? 1 : column > width_ ? width_ : column;
  if (terminal_) {
    console_.ScreenColumn(column);
  } else {
    console_.Err("\r");
  }
  column_ = column;
}

void Screen::Rewrite(std::string_view text) {
  // A text of exactly the width still takes the single call; the break then follows below.
  if (!terminal_ || text.size() > static_cast<size_t>(width_)) {
    MoveToColumn(1);
    Write(text);
    return;
  }
  const host::ScreenOp ops[] = {host::ScreenOp::Column(1),
                                host::ScreenOp::Text(text)};
  console_.Screen(ops);
  column_ = 1 + static_cast<int>(text.size());
  if (column_ > width_) LineBreak();
}

void Screen::SetColours(host::Colour foreground, host::Colour background) {
  if (terminal_) console_.ScreenColours(foreground, background);
}

void Screen::DefaultColours() {
  if (terminal_) console_.ScreenDefaultColours();
}

void Screen::BlinkOff() {
  if (terminal_) console_.ScreenBlinkOff();
}

}  // namespace haldup::dos
