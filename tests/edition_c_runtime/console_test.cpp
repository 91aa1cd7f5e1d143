// Console operations against a recording console: the bytes sent to the
// terminal for the number text, the wrap rule of a text write, tabs, column
// moves and the control characters.
#include "edition_c/runtime/console.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/edition_c_runtime/error_of.h"
#include "tests/support/fake_console.h"

namespace haldup::c_runtime {
namespace {

// The location only fills a required argument: ErrorOf compares error numbers, so no expectation
// here depends on it.
constexpr At kAt{11};

// The sign position holds a blank or a minus, and negative zero gets the blank: -0.0 gives " 0 ",
// while -0.125 gives "-0.125 ".
TEST(NumberText, WholeNumbersHaveASignPositionAndATrailingBlank) {
  struct Case {
    Real x;
    const char* text;
  } cases[] = {
      {50, " 50 "},   {0, " 0 "},     {-3, "-3 "},       {100, " 100 "},           {7, " 7 "},
      {-0.0L, " 0 "}, {32767, " 32767 "}, {-2147483648.0L, "-2147483648 "}, {4294967295.0L, " 4294967295 "},
      {2.5L, " 2.5 "}, {-0.125L, "-0.125 "},
  };
  for (const Case& c : cases) {
    char text[kNumberTextMax];
    // The returned length bounds the string, so the buffer needs no terminating zero.
    EXPECT_EQ(std::string(text, NumberText(c.x, text)), c.text);
  }
}

class ConsoleTest : public ::testing::Test {
 protected:
  // The expected bytes below count on 20 columns: a changed width moves every wrap and tab result.
  ConsoleTest() { fake_.width = 20; }
  // What the terminal got from `act`, with the console made afresh.
  std::string Sent(const std::function<void(Console&)>& act) {
    // Clearing the record and starting a new console puts each case at column 1 with none of the
    // previous case's bytes.
    fake_.terminal.clear();
    Console console(fake_);
    act(console);
    return fake_.terminal;
  }

  testing::FakeConsole fake_;
};

// A text that would pass the edge moves whole to the next row: after 17 dots, the five characters
// of " 100 " would end at column 22. Filling the row exactly also breaks it, but after the text,
// so 10 + 10 characters end in a line break. A text longer than a row is then cut at the width, 25
// into 20 and 5.
TEST_F(ConsoleTest, TextWriteBreaksTheLineFirstWhenTheTextWouldPassTheEdge) {
  struct Case {
    const char* what;
    std::function<void(Console&)> act;
    std::string sent;
  } cases[] = {
      {"fits", [](Console& c) { c.TextWrite("0123456789"); c.TextWrite("0123456789"); },
       "0123456789" "0123456789\r\n"},
      {"one too many", [](Console& c) { c.TextWrite("0123456789"); c.TextWrite("01234567890"); },
       "0123456789\r\n01234567890"},
      {"longer than a row", [](Console& c) { c.TextWrite("abc"); c.TextWrite(std::string(25, 'x')); },
       "abc\r\n" + std::string(20, 'x') + "\r\n" + std::string(5, 'x')},
      {"number write follows the rule",
       [](Console& c) { c.TextWrite(std::string(17, '.')); c.NumberWrite(100); },
       std::string(17, '.') + "\r\n 100 "},
      {"codes 13 and 10 break the line", [](Console& c) { c.TextWrite("a\rb\nc"); }, "a\r\nb\r\nc"},
      {"code 9 to the next multiple of 8", [](Console& c) { c.TextWrite("ab\tc\td"); },
       "ab      c       d"},
      {"code 9 at a stop moves a whole stop", [](Console& c) { c.TextWrite(std::string(8, 'x') + "\ty"); },
       std::string(8, 'x') + std::string(8, ' ') + "y"},
      {"code 9 near the edge ends the row", [](Console& c) { c.TextWrite(std::string(18, 'x') + "\ty"); },
       std::string(18, 'x') + "  \r\ny"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Sent(c.act), c.sent);
  }
}

// A tab writes blanks and takes a new row when its column lies behind the cursor. Columns above
// 256 start over before the width is applied: 257 becomes 1 and sends nothing, while 256 leaves 16
// after whole rows of 20, hence 15 blanks. A column move returns to column 1 and steps right by an
// escape sequence, so it overwrites nothing on the way.
TEST_F(ConsoleTest, TabAndColumnMove) {
  struct Case {
    const char* what;
    std::function<void(Console&)> act;
    std::string sent;
  } cases[] = {
      {"tab from column 1", [](Console& c) { c.Tab(5, kAt); c.TextWrite("x"); }, "    x"},
      {"tab to where the cursor is", [](Console& c) { c.TextWrite("abcd"); c.Tab(5, kAt); }, "abcd"},
      {"tab behind the cursor", [](Console& c) { c.TextWrite("abcdef"); c.Tab(3, kAt); }, "abcdef\r\n  "},
      {"tab wraps at the width", [](Console& c) { c.Tab(23, kAt); }, "  "},
      {"tab 0 is column 1", [](Console& c) { c.TextWrite("ab"); c.Tab(0, kAt); }, "ab\r\n"},
      {"tab 257 is column 1", [](Console& c) { c.Tab(257, kAt); }, ""},
      {"tab 256", [](Console& c) { c.Tab(256, kAt); }, std::string(15, ' ')},
      {"column move to 1 keeps the row", [](Console& c) { c.TextWrite("abc"); c.ColumnMove(1, kAt); c.TextWrite("X"); },
       "abc\rX"},
      {"column move forward", [](Console& c) { c.ColumnMove(5, kAt); c.TextWrite("X"); }, "\r\x1b[4CX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Sent(c.act), c.sent);
  }
  Console console(fake_);
  console.ColumnMove(20, kAt);
  EXPECT_EQ(console.column(), 20);
  // Columns 0 and 21 lie just outside the row. 40000 and -40000 don't fit a signed 16-bit integer,
  // which is reported as an overflow instead.
  EXPECT_EQ(ErrorOf([&] { console.ColumnMove(0, kAt); }), kBadArgument);
  EXPECT_EQ(ErrorOf([&] { console.ColumnMove(21, kAt); }), kBadArgument);
  EXPECT_EQ(ErrorOf([&] { console.ColumnMove(40000, kAt); }), kOverflow);
  EXPECT_EQ(ErrorOf([&] { console.Tab(-40000, kAt); }), kOverflow);
}

TEST_F(ConsoleTest, WithoutATerminalTheTextGoesToStandardErrorPlain) {
  fake_.has_terminal = false;
  Console console(fake_);
  console.SetColours();
  console.TextWrite("abc");
  console.ColumnMove(1, kAt);
  console.NumberWrite(7);
  console.LineBreak();
  console.ResetColours();
  // Colours leave no bytes here and the move to column 1 is a bare carriage return, so no escape
  // sequence gets into the text.
  EXPECT_EQ(fake_.err, "abc\r 7 \r\n");
  EXPECT_EQ(fake_.out, "");
}

}  // namespace
}  // namespace haldup::c_runtime
