// The process's console: standard output, the controlling terminal, standard
// error, and the interrupt key.
//
// Console output is never checked: a closed or full stream neither stops nor
// kills the run (SIGPIPE is ignored by the real console).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace haldup::host {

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
  // Writes to the controlling terminal; does nothing without one.
  virtual void Terminal(std::string_view text) = 0;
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
};

// The real console of this process. The terminal is opened on first use.
Console& RealConsole();

}  // namespace haldup::host
