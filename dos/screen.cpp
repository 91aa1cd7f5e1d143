#include "dos/screen.h"

#include <cstring>
#include <string>

namespace haldup::dos {

Screen::Screen(host::Console& console)
    : console_(console),
      terminal_(console.HasTerminal()),
      width_(terminal_ ? console.TerminalWidth() : 80) {}

void Screen::Emit(std::string_view bytes) {
  if (terminal_) {
    console_.Terminal(bytes);
  } else {
    console_.Err(bytes);
  }
}

void Screen::Write(std::string_view text) {
  while (!text.empty()) {
    size_t room = static_cast<size_t>(width_ - column_ + 1);
    std::string_view piece = text.substr(0, room);
    Emit(piece);
    text.remove_prefix(piece.size());
    column_ += static_cast<int>(piece.size());
    if (column_ > width_) LineBreak();
  }
}

void Screen::LineBreak() {
  Emit("\r\n");
  column_ = 1;
}

void Screen::ColumnOne() {
  Emit("\r");
  column_ = 1;
}

void Screen::Rewrite(std::string_view text) {
  constexpr size_t kLongestPiece = 80;
  if (text.size() > kLongestPiece || text.size() > static_cast<size_t>(width_)) {
    ColumnOne();
    Write(text);
    return;
  }
  char piece[kLongestPiece + 1];
  piece[0] = '\r';
  std::memcpy(piece + 1, text.data(), text.size());
  Emit(std::string_view(piece, text.size() + 1));
  column_ = 1 + static_cast<int>(text.size());
  if (column_ > width_) LineBreak();
}

void Screen::MoveToColumn(int column) {
  ColumnOne();
  if (column <= 1) return;
  if (column > width_) column = width_;
  Control("\x1b[" + std::to_string(column - 1) + "C");  // cursor forward
  column_ = column;
}

void Screen::Control(std::string_view sequence) {
  if (terminal_) console_.Terminal(sequence);
}

}  // namespace haldup::dos
