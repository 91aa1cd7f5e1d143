// SCREEN.EXE SET ATTRIBUTE ROW COLUMN
//   Blanks the whole text screen in ATTRIBUTE (two hex digits) and puts the
//   cursor at ROW and COLUMN (0-based, decimal).
// SCREEN.EXE DUMP FILE
//   Writes the text screen to FILE: one line
//     "mode M columns C rows R cursor ROW COLUMN" and CR LF
//   then every cell of the active page, row by row, as two bytes: the
//   character and its attribute.
// The status is 0, or 1 for a command it cannot do (no text mode, a bad
// word, a file it could not write).
#include "dos_runtime/dos_calls.h"
#include "dos_runtime/program.h"
#include "dos_runtime/text_screen.h"
#include "tests/dosbox/programs/words.h"

using namespace haldup::dos_runtime;
using haldup::dosbox_test::Line;
using haldup::dosbox_test::NextWord;
using haldup::dosbox_test::ParseNumber;

namespace {

// The cells of the largest text screen dumped: 132 columns, 60 rows.
constexpr size_t kMostCells = 132 * 60;
char cells[2 * kMostCells];

int Set(TextScreen& screen, std::string_view rest) {
  uint64_t attribute, row, column;
  if (!ParseNumber(NextWord(rest), 16, &attribute) || !ParseNumber(NextWord(rest), 10, &row) ||
      !ParseNumber(NextWord(rest), 10, &column) || attribute > 0xFF) {
    return 1;
  }
  screen.Clear(static_cast<uint8_t>(attribute));
  screen.SetCursor(static_cast<int>(row), static_cast<int>(column));
  screen.Show();
  return 0;
}

int Dump(const TextScreen& screen, std::string_view file) {
  size_t count = static_cast<size_t>(screen.rows()) * static_cast<size_t>(screen.columns());
  if (count > kMostCells || file.empty()) return 1;
  Line head;
  head.Text("mode ").Unsigned(screen.mode()).Text(" columns ").Unsigned(static_cast<uint64_t>(screen.columns()));
  head.Text(" rows ").Unsigned(static_cast<uint64_t>(screen.rows())).Text(" cursor ");
  head.Unsigned(static_cast<uint64_t>(screen.row())).Text(" ").Unsigned(static_cast<uint64_t>(screen.column()));
  head.Text("\r\n");
  size_t n = 0;
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < screen.columns(); ++c) {
      Cell cell = screen.CellAt(r, c);
      cells[n++] = static_cast<char>(cell & 0xFF);
      cells[n++] = static_cast<char>(cell >> 8);
    }
  }
  DosResult out = Create(file, 0);
  if (!out.ok()) return 1;
  auto handle = static_cast<uint16_t>(out.value);
  bool written = Write(handle, head.view().data(), head.view().size()).value == head.view().size() &&
                 Write(handle, cells, n).value == n;
  return Close(handle).ok() && written ? 0 : 1;
}

}  // namespace

int main() {
  std::string_view rest = CommandTail();
  std::string_view command = NextWord(rest);
  TextScreen screen = TextScreen::FromBios();
  if (!screen.is_text()) return 1;
  if (command == "SET" || command == "set") return Set(screen, rest);
  if (command == "DUMP" || command == "dump") return Dump(screen, NextWord(rest));
  return 1;
}
