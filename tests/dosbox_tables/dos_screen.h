// A DOS text screen held against a terminal's screen as libvterm renders it
// (tests/support/terminal.h): the same characters, the same colours as the
// PC's attribute bytes, the same cursor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tests/dosbox_tables/dosbox_session.h"
#include "tests/support/terminal.h"

namespace haldup::testing {

// The bytes that bring a fresh terminal to where a DOS screen stands at
// `start`: the colours of the attribute (the terminal's own for 07, light
// grey on black), every cell blank in them, the cursor at column 0 of the
// row. A terminal's run rendered after them is the run on that screen.
std::string TerminalStart(const DosScreenStart& start);

// The start for a message: "colour, attribute 1E, row 24".
std::string DescribeStart(const DosScreenStart& start);

// The PC's attribute byte of a rendered cell: its colours (the terminal's
// own as light grey on black), swapped when reversed, intense when bold,
// blinking in bit 7.
uint8_t DosAttribute(const Cell& cell);

// Whether a cell whose character is the same on both screens but whose
// attribute differs (`linux`, as DosAttribute gives it, and `dos`) differs as
// a known difference says.
using AttributeDifference = std::function<bool(int row, int column, uint8_t linux, uint8_t dos)>;

// What differs between the rendered terminal screen and the DOS screen dump
// (which must be an 80 x 25 text screen in mode 3, or 7 when `monochrome`):
// "" when every character, every attribute and the cursor are the same, else
// the differences and both screens, for a failure message. A cell that
// `known` explains is no difference; `explained` (when given) tells whether
// one was.
std::string ScreenDifference(const TerminalRun& terminal, const DosScreenDump& dos, bool monochrome,
                             const AttributeDifference& known = {}, bool* explained = nullptr);

}  // namespace haldup::testing
