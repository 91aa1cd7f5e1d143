/*
 * Holds a DOS text screen against a rendered terminal screen by bringing both to the PC's
 * attribute bytes. TerminalStart turns a start's attribute into escape bytes, and DosAttribute
 * goes the other way for a rendered cell; both use kPcColour, whose swap is its own inverse.
 * ScreenDifference compares through DosAttribute and falls back on the row helpers only to build
 * its failure text. No function keeps state between calls.
 */
#include "tests/dosbox_tables/dos_screen.h"

#include <cstdio>
#include <utility>

namespace haldup::testing {
namespace {

// The PC's colour number of a terminal's basic colour, and back: the two
// orders swap red with blue and brown with cyan.
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kLightGrey = 7;
constexpr int kBlack = 0;

// At least two digits, more for larger values: a code point up to 10FFFF takes six, which fits the
// buffer with its terminator.
std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

std::string TerminalRow(const TerminalRun& t, int row) {
  return row < static_cast<int>(t.rows.size()) ? t.rows[static_cast<size_t>(row)] : "";
}

// Bytes outside printable ASCII become '?', so the row suits a plain text message. Trailing blanks
// go; a row of blanks finds no last character and becomes "", which lets ScreenDifference leave it
// out.
std::string DosRow(const DosScreenDump& d, int row) {
  std::string text;
  for (int c = 0; c < d.columns; ++c) {
    unsigned char ch = d.Character(row, c);
    text += ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?';
  }
  size_t end = text.find_last_not_of(' ');
  return text.erase(end == std::string::npos ? 0 : end + 1);
}

}  // namespace

std::string TerminalStart(const DosScreenStart& start) {
  // SGR 0, then for another attribute than 07 its blink, foreground and
  // background; then erase the screen in them and move to the row.
  std::string bytes = "\x1b[0";
  // Attribute 1E has foreground 14 and background 1: 14 has the intensity bit, so 90 +
  // kPcColour[6] gives 93, and 40 + kPcColour[1] gives 44, hence "\x1b[0;93;44m".
  if (start.attribute != 0x07) {
    const int foreground = start.attribute & 0x0F;
    const int background = (start.attribute >> 4) & 0x07;
    if (start.attribute & 0x80) bytes.append(";5");
    bytes.append(";").append(std::to_string((foreground & 8 ? 90 : 30) + kPcColour[foreground & 7]));
    bytes.append(";").append(std::to_string(40 + kPcColour[background]));
  }
  // The colours must be set before the erase, which fills the cells with the current background.
  // Terminal rows count from 1, ours from 0.
  bytes.append("m\x1b[2J\x1b[").append(std::to_string(start.row + 1)).append(";1H");
  return bytes;
}

std::string DescribeStart(const DosScreenStart& start) {
  return std::string(start.monochrome ? "monochrome" : "colour") + ", attribute " + Hex(start.attribute) + ", row " +
         std::to_string(start.row);
}

uint8_t DosAttribute(const Cell& cell) {
  int foreground = cell.fg < 0 ? kLightGrey : cell.fg;
  int background = cell.bg < 0 ? kBlack : cell.bg;
  // Bold is applied before the swap, so in a reversed cell the intensity moves to the background,
  // where the mask below drops it; bit 7 is left to blink. A reversed cell in the terminal's own
  // colours turns 7 on 0 into 0 on 7, attribute 70.
  if (cell.bold) foreground |= 8;
  if (cell.reverse) std::swap(foreground, background);
  const int pc_foreground = kPcColour[foreground & 7] | (foreground & 8);
  const int pc_background = kPcColour[background & 7];
  return static_cast<uint8_t>((cell.blink ? 0x80 : 0) | pc_background << 4 | pc_foreground);
}

std::string ScreenDifference(const TerminalRun& terminal, const DosScreenDump& dos, bool monochrome,
                             const AttributeDifference& known, bool* explained) {
  if (explained) *explained = false;
  const int mode = monochrome ? 7 : 3;
  // Checked before any cell is read: the loops below index the terminal's cells by the dump's
  // size, so those must cover 25 rows of 80.
  if (dos.mode != mode || dos.columns != 80 || dos.rows != 25) {
    return "the DOS screen is mode " + std::to_string(dos.mode) + ", " + std::to_string(dos.columns) + " x " +
           std::to_string(dos.rows) + ", not mode " + std::to_string(mode) + ", 80 x 25";
  }
  std::string differences;
  int shown = 0, count = 0;
  for (int r = 0; r < dos.rows; ++r) {
    for (int c = 0; c < dos.columns; ++c) {
      const Cell& cell = terminal.cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
      const unsigned char ch = dos.Character(r, c);
      const uint8_t attribute = dos.Attribute(r, c);
      // From 80 up a DOS byte is a code page character whose number is not its code point, so such
      // a cell counts as different even when the numbers agree.
      const bool same_character = cell.ch == static_cast<char32_t>(ch) && ch < 0x80;
      if (same_character && DosAttribute(cell) == attribute) continue;
      // `known` is asked only about attributes; a differing character is never excused.
      // `explained` becomes true at the first excused cell, even if other cells still fail.
      if (same_character && known && known(r, c, DosAttribute(cell), attribute)) {
        if (explained) *explained = true;
        continue;
      }
      ++count;
      // Eight cells are described in full; the rest are only counted.
      if (shown++ < 8) {
        differences += "  row " + std::to_string(r) + " column " + std::to_string(c) + ": Linux U+" +
                       Hex(static_cast<unsigned>(cell.ch)) + " in " + Hex(DosAttribute(cell)) + ", DOS " + Hex(ch) +
                       " in " + Hex(attribute) + "\n";
      }
    }
  }
  const bool same_cursor = terminal.cursor_row == dos.cursor_row && terminal.cursor_col == dos.cursor_column;
  if (count == 0 && same_cursor) return "";
  std::string text = std::to_string(count) + " cells differ";
  if (!same_cursor) {
    text += "; the cursor: Linux row " + std::to_string(terminal.cursor_row) + " column " +
            std::to_string(terminal.cursor_col) + ", DOS row " + std::to_string(dos.cursor_row) + " column " +
            std::to_string(dos.cursor_column);
  }
  text += "\n" + differences + "  the rows, Linux | DOS:\n";
  for (int r = 0; r < dos.rows; ++r) {
    const std::string linux_row = TerminalRow(terminal, r), dos_row = DosRow(dos, r);
    if (linux_row.empty() && dos_row.empty()) continue;
    text += "  " + std::to_string(r) + ": [" + linux_row + "] | [" + dos_row + "]\n";
  }
  return text;
}

}  // namespace haldup::testing
