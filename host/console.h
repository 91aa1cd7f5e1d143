// The host layer's console, the process's own: standard output, the screen
// (the controlling terminal), standard error, and the interrupt key.
//
// The screen is told what to do in typed calls (text, a line end, a column,
// colours), which each host renders its own way: the POSIX console as the
// escape sequences a terminal takes, the Windows console as console calls.
//
// Console output is never checked: a closed or full stream neither stops nor
// kills the run (SIGPIPE is ignored by the real console).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace haldup::host {

// The eight colours of the screen, in the order of the terminal's colour
// numbers (30 + n for the text, 40 + n for the background).
enum class Colour : uint8_t { kBlack, kRed, kGreen, kBrown, kBlue, kMagenta, kCyan, kLightGrey };

// One thing for the screen to do. The typed calls of Console make them; a
// console that holds its text back (holding_console.h) passes several at once.
struct ScreenOp {
  enum class Kind : uint8_t {
    kText,            // text at the cursor, the bytes as they are
    kEndLine,         // the cursor to column 1 of the next row
    kColumn,          // the cursor to `column` (1-based) of its row, the row's text kept
    kColours,         // `foreground` on `background` from here on
    kDefaultColours,  // the terminal's own colours again
    kBlinkOff,        // no blinking text from here on
  };
  Kind kind = Kind::kText;
  Colour foreground = Colour::kLightGrey;
  Colour background = Colour::kBlack;
  int16_t column = 1;
  std::string_view text;

  static ScreenOp Text(std::string_view text) { return {Kind::kText, {}, {}, 1, text}; }
  static ScreenOp EndLine() { return {Kind::kEndLine, {}, {}, 1, {}}; }
  static ScreenOp Column(int column) { return {Kind::kColumn, {}, {}, static_cast<int16_t>(column), {}}; }
  static ScreenOp Colours(Colour foreground, Colour background) {
    return {Kind::kColours, foreground, background, 1, {}};
  }
  static ScreenOp DefaultColours() { return {Kind::kDefaultColours, {}, {}, 1, {}}; }
  static ScreenOp BlinkOff() { return {Kind::kBlinkOff, {}, {}, 1, {}}; }
};

// The escape sequence (or the CR, or CR LF) that a terminal takes for an op
// other than kText, into `out`; yields its length. The POSIX console writes
// these; test doubles record them.
inline constexpr size_t kMostEscapeBytes = 16;
size_t EscapeFor(const ScreenOp& op, char (&out)[kMostEscapeBytes]);

class Console {
 public:
  virtual ~Console() = default;

  // Writes to file descriptor 1 (the real console: at once, unbuffered; the
  // programs hold their text back with a HoldingConsole over it).
  virtual void Out(std::string_view text) = 0;
  // Writes to file descriptor 2 (the real console: at once, unbuffered).
  virtual void Err(std::string_view text) = 0;
  // Whether the process has a controlling terminal that it could open.
  virtual bool HasTerminal() = 0;
  // Does what the ops say on the screen, in their order; does nothing without
  // a terminal.
  virtual void Screen(std::span<const ScreenOp> ops) = 0;

  // The typed calls, one op each. Text is printable bytes (a console that holds
  // standard output's text with the screen's passes line ends in it too).
  void ScreenText(std::string_view text) { One(ScreenOp::Text(text)); }
  void ScreenEndLine() { One(ScreenOp::EndLine()); }
  // Column 1 to the terminal's width.
  void ScreenColumn(int column) { One(ScreenOp::Column(column)); }
  void ScreenColours(Colour foreground, Colour background) { One(ScreenOp::Colours(foreground, background)); }
  void ScreenDefaultColours() { One(ScreenOp::DefaultColours()); }
  void ScreenBlinkOff() { One(ScreenOp::BlinkOff()); }

  // Whether standard output is the terminal that Terminal writes to (true),
  // a file, pipe or device apart from it (false), or cannot be told
  // (nullopt). A console that holds its text back (holding_console.h) keeps
  // the two in one stream, apart, or ordered write by write accordingly.
  virtual std::optional<bool> OutIsTerminal() { return std::nullopt; }
  // Writes any text held back. The real consoles hold nothing: they write at
  // once.
  virtual void Flush() {}
  // Nanoseconds on a clock that never goes back (the origin does not
  // matter); by default the C++ library's steady clock.
  virtual int64_t Now();
  // The terminal's width in columns, 80 when it cannot be read.
  virtual int TerminalWidth() = 0;
  // Discards keyboard input typed but not yet read.
  virtual void DiscardInput() = 0;
  // From this call on, the interrupt key (SIGINT) is noted instead of ending the
  // process; TakeBreak reports and clears the note.
  virtual void CatchBreak() = 0;
  virtual bool TakeBreak() = 0;

 private:
  void One(const ScreenOp& op) { Screen(std::span<const ScreenOp>(&op, 1)); }
};

// The real console of this process. The terminal is opened on first use.
Console& RealConsole();

}  // namespace haldup::host
