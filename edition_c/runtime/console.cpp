/*
 * Turns text, numbers, tabs and column targets into plain writes and cursor moves on the screen. A
 * number becomes text in NumberText and then goes through TextWrite, so it wraps by the same rule
 * as other text. Tabs, whether a code in the text or a Tab call, end as blanks from WriteBlanks. A
 * failed run makes the writes and moves do nothing.
 */
#include "edition_c/runtime/console.h"

#include <algorithm>
#include <charconv>

#include "edition_c/runtime/decimal_text.h"

namespace haldup::c_runtime {
namespace {

constexpr int kTabStop = 8;  // code 9 moves to the next multiple of 8, from 0

// The n bytes of text from index `from` (both within it).
std::string_view Piece(std::string_view text, size_t from, size_t n) { return {text.data() + from, n}; }

}  // namespace

size_t NumberText(Real x, char* out) {
  char* p = out;
  *p++ = BelowZero(x) ? '-' : ' ';
  if (const std::optional<int64_t> whole = WholeMagnitude(x)) {
    // The sign is already out, so only the magnitude follows; the end bound keeps one byte for the
    // closing blank.
    p = std::to_chars(p, out + kNumberTextMax - 1, *whole).ptr;
  } else {
    // Edition C never writes these; 7 significant digits, a single's worth.
    p += GeneralText(ForText(x).Abs(), p);
  }
  *p++ = ' ';
  return static_cast<size_t>(p - out);
}

Console::Console(host::Console& console) : screen_(console) {}

void Console::SetColours() { screen_.SetColours(host::Colour::kLightGrey, host::Colour::kBlack); }

void Console::ResetColours() { screen_.DefaultColours(); }

void Console::LineBreak() {
  if (!Failed()) screen_.LineBreak();
}

void Console::WriteBlanks(int count) {
  static constexpr std::string_view kBlanks =
      "                                                                                ";
  while (count > 0) {
    int piece = std::min<int>(count, static_cast<int>(kBlanks.size()));
    screen_.Write(Piece(kBlanks, 0, static_cast<size_t>(piece)));
    count -= piece;
  }
}

void Console::TextWrite(std::string_view text) {
  if (Failed()) return;
  // With width 80 and the cursor at column 78, 3 bytes still fit (77 + 3 = 80), while 4 break the
  // line first.
  if (static_cast<size_t>(column() - 1) + text.size() > static_cast<size_t>(width())) LineBreak();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n' && c != '\t') continue;
    // The pending bytes go out first, since a tab measures its blanks from the cursor's column.
    screen_.Write(Piece(text, start, i - start));
    start = i + 1;
    if (c == '\t') {
      int from = column() - 1;
      int stop = (from / kTabStop + 1) * kTabStop;
      WriteBlanks(std::min(stop, width()) - from);  // a full row moves on by itself
    } else {
      LineBreak();
    }
  }
  screen_.Write(Piece(text, start, text.size() - start));
}

void Console::NumberWrite(Real x) {
  if (Failed()) return;
  char text[kNumberTextMax];
  TextWrite(std::string_view(text, NumberText(x, text)));
}

void Console::ColumnMove(Real col, At at) {
  if (Failed()) return;
  int16_t c = ToInt16(col, at);
  // The conversion itself can fail the run, and then c is no column to act on.
  if (Failed()) return;
  if (c < 1 || c > width()) return Fail(kBadArgument, at);
  screen_.MoveToColumn(c);
}

void Console::Tab(Real n, At at) {
  if (Failed()) return;
  int16_t wanted = ToInt16(n, at);
  if (Failed()) return;
  // At width 80, n = 85 gives (84 mod 80) + 1 = 5.
  int target = (wanted < 1 || wanted > kTabLimit) ? 1 : ((wanted - 1) % width()) + 1;
  if (column() > target) LineBreak();
  WriteBlanks(target - column());
}

}  // namespace haldup::c_runtime
