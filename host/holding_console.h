// A console that holds its text back and writes it in few large pieces.
//
// A progress line rewritten after every row costs one write per row, and on a
// terminal each write costs far more than the row itself. A HoldingConsole
// wraps the real console and keeps the text of Out and Err, and the screen's
// ops, until they must be seen:
// - at the first output 1/60 s (kInterval) or more after the last write of
//   held text, so that the first text of a run goes out at once and a text
//   that follows a slow row goes out with it. The clock (Console::Now of the
//   wrapped console) is read at every output while outputs come slower than
//   one per kCheckSpacing; when they come faster, at every second, fourth,
//   ... output (up to kMostUnchecked), so that it stays about one read per
//   kCheckSpacing, and at every output again as soon as they slow down;
// - at Flush, which the programs call at the end of every pass and before
//   they end; the destructor flushes too;
// - when a stream's held text fills its buffer, or the screen's ops theirs.
// The bytes and ops are exactly the ones written, in the same order on each
// stream (adjacent texts for the screen pass as one).
// Where two streams may reach the same file the order between them is kept
// too: standard output and standard error are written at each change from
// one to the other; text for standard error first writes what the screen
// holds (standard error is often the terminal). Standard output and the
// screen are one stream when the wrapped console says standard output is the
// terminal (OutIsTerminal): standard output's text is then held as the
// screen's text; two independent ones when it says it is not, and written at
// each change from one to the other when it cannot tell.
//
// Everything else (the terminal's presence and width, the input, the break
// key) passes straight to the wrapped console. Like it, this console never
// fails: a closed or full stream loses its text and the run goes on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "host/console.h"
#include "host/sizes.h"

namespace haldup::host {

class HoldingConsole final : public Console {
 public:
  static constexpr int64_t kInterval = 1'000'000'000 / 60;
  static constexpr int64_t kCheckSpacing = 1'000'000 / 2;  // 0.5 ms
  static constexpr int kMostUnchecked = 256;
  // The held text of one stream (host/sizes.h): a page, on DOS a few rows.
  // The rows can add more than that in
  // kInterval (edition A's fastest pass about 30 KiB), so a full buffer is
  // written at once: a few hundred writes a second at most, against one per
  // row, and every page more would add to the run's resident memory.
  static constexpr size_t kHeld = kHeldText;
  // The screen's held ops: a progress line and the move before it are two,
  // so that a page (on DOS a few rows) of short lines fits.
  static constexpr size_t kHeldOps = kHeldScreenOps;

  explicit HoldingConsole(Console& inner);
  ~HoldingConsole() override;
  HoldingConsole(const HoldingConsole&) = delete;
  HoldingConsole& operator=(const HoldingConsole&) = delete;

  void Out(std::string_view text) override;
  void Err(std::string_view text) override;
  void Screen(std::span<const ScreenOp> ops) override;
  // Writes everything held, the screen's first.
  void Flush() override;

  bool HasTerminal() override;
  std::optional<bool> OutIsTerminal() override { return inner_.OutIsTerminal(); }
  int TerminalWidth() override { return inner_.TerminalWidth(); }
  void DiscardInput() override { inner_.DiscardInput(); }
  void CatchBreak() override { inner_.CatchBreak(); }
  bool TakeBreak() override { return inner_.TakeBreak(); }
  int64_t Now() override { return inner_.Now(); }

 private:
  enum class Stream { kNone, kOut, kErr };

  // Held bytes bound for one stream of the wrapped console.
  struct Held {
    Stream stream = Stream::kNone;
    size_t size = 0;
    std::array<char, kHeld> bytes;
  };

  // One held op for the screen, in 8 bytes: a text's bytes follow those of
  // the texts before it in HeldScreen::bytes.
  struct HeldOp {
    ScreenOp::Kind kind;
    Colour foreground;
    Colour background;
    int16_t column;
    uint16_t size;  // kText
  };
  // Held ops for the screen, and their texts.
  struct HeldScreen {
    size_t count = 0;
    size_t size = 0;
    std::array<HeldOp, kHeldOps> ops;
    std::array<char, kHeld> bytes;
  };

  // How standard output stands to the terminal, asked once.
  enum class OutAndTerminal { kUnasked, kSame, kApart, kUnknown };
  OutAndTerminal Relation();

  void Hold(Held& held, Stream stream, std::string_view text);
  void HoldForScreen(const ScreenOp& op);
  // Writes at once what must be seen now.
  void WriteIfDue();
  // Whether the interval since the last write is over, reading the clock
  // only as often as the outputs' pace needs.
  bool IntervalOver();
  void Write(Held& held);
  void WriteScreen();
  void WriteThrough(Stream stream, std::string_view text);

  Console& inner_;
  std::optional<bool> has_terminal_;
  OutAndTerminal relation_ = OutAndTerminal::kUnasked;
  bool ever_written_ = false;
  int64_t last_write_ = 0;
  int64_t last_check_ = 0;
  int check_every_ = 1;       // outputs per clock read
  int until_check_ = 1;       // outputs until the next clock read
  HeldScreen screen_;  // for the screen, and standard output when it is the terminal
  // The held ops as the console's ops, kScreenOpsAtOnce (host/sizes.h) to
  // a call: a member, so that no frame of the program holds them (see the
  // run's stack check).
  std::array<ScreenOp, kScreenOpsAtOnce> screen_ops_;
  Held standard_;      // for standard output or standard error, whichever came last
};

// The program's console: a HoldingConsole over RealConsole(), made on first
// use (it allocates nothing) and flushed when the program exits.
HoldingConsole& ProgramConsole();

}  // namespace haldup::host
