// The seam's console on DOS. Standard output and standard error are handles
// 1 and 2 through INT 21h, so that `>` redirects them. The screen is the
// text screen itself (dos_runtime/text_screen.h): text is written into the
// video memory of the active page at the cursor, colour or monochrome by
// the video mode, and the cursor is read from the BIOS at each call (DOS's
// own output may have moved it) and moved there after it. The break key is
// INT 1Bh and INT 23h, caught by the run-time's handlers, which the run-time
// puts back when the program ends.
//
// Colours: the screen writes in the attribute that stood at the cursor when
// it first drew (the colours the user's screen has there), until told other
// colours; DefaultColours goes back to that attribute, BlinkOff clears its
// blink bit. A row scrolled in at the bottom is blank in the attribute in
// force.
//
// A text that fills the row's last column leaves the cursor there, its line
// break pending (as a terminal holds it at the margin): the next text goes on
// at the next row's start, and a line end or a column move takes the
// cursor where it says, so that a full row and the line end after it make
// one row, not two.
//
// A screen in a graphics mode is switched to the 80-column colour text mode
// (mode 3) before the first text or line end is drawn, as DOS programs that
// write to the text screen do; a column move alone keeps the mode (the BIOS
// moves the cursor of a graphics screen too), so that a program whose only
// screen op is that move (edition A's progress line, whose text goes through
// DOS) leaves the screen as it found it. The screen is always there: a DOS
// program always has one.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dos_runtime/dos_calls.h"
#include "dos_runtime/far.h"
#include "dos_runtime/interrupts.h"
#include "dos_runtime/text_screen.h"
#include "host/console.h"

namespace haldup::host {
namespace {

namespace rt = dos_runtime;

constexpr uint16_t kStandardOutput = 1;
constexpr uint16_t kStandardError = 2;
constexpr int kDefaultWidth = 80;

// The PC's colour numbers of the seam's colours, which come in the
// terminal's order (black, red, green, brown, blue, magenta, cyan, grey).
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr uint8_t kBlink = 0x80;
constexpr uint8_t kColourText = 3;

// INT 10h function 00h: the video mode `mode`, its screen cleared.
void SetVideoMode(uint8_t mode) {
  uint16_t ax = mode;
  asm volatile("push %%ebp\n\tint $0x10\n\tpop %%ebp" : "+a"(ax) : : "memory", "cc", "bx", "cx", "dx");
}

// Whether an op draws on the screen (and so needs a text mode).
bool Draws(const ScreenOp& op) { return op.kind == ScreenOp::Kind::kText || op.kind == ScreenOp::Kind::kEndLine; }

// INT 21h 4400h on handle 1: a character device (bit 7) that is the
// console's output (bit 1).
std::optional<bool> HandleIsConsole(uint16_t handle) {
  const rt::DosResult info = rt::DeviceInfo(handle);
  if (!info.ok()) return std::nullopt;
  return (info.value & 0x80) != 0 && (info.value & 0x02) != 0;
}

class DosConsole final : public Console {
 public:
  void Out(std::string_view text) override { rt::Write(kStandardOutput, text.data(), text.size()); }
  void Err(std::string_view text) override { rt::Write(kStandardError, text.data(), text.size()); }

  bool HasTerminal() override { return true; }

  void Screen(std::span<const ScreenOp> ops) override {
    rt::TextScreen screen = rt::TextScreen::FromBios();
    if (!screen.is_text()) {
      bool draws = false;
      for (const ScreenOp& op : ops) draws = draws || Draws(op);
      if (!draws) {
        // Column moves alone: the BIOS's cursor, in the mode as it is.
        for (const ScreenOp& op : ops) {
          if (op.kind == ScreenOp::Kind::kColumn) screen.SetColumn(op.column - 1);
        }
        screen.Show();
        return;
      }
      SetVideoMode(kColourText);
      screen = rt::TextScreen::FromBios();
      if (!screen.is_text()) return;
    }
    if (!has_attribute_) {
      original_ = attribute_ = screen.AttributeAtCursor();
      has_attribute_ = true;
    }
    // A break left pending by the last call holds only while the cursor is
    // still where that call left it (DOS's own output may have moved it).
    bool wrap_pending = wrap_pending_ && screen.row() == wrap_row_ && screen.column() == screen.columns() - 1;
    for (const ScreenOp& op : ops) {
      switch (op.kind) {
        case ScreenOp::Kind::kText:
          for (char c : op.text) {
            if (wrap_pending) screen.NewLine(attribute_);
            wrap_pending = screen.column() == screen.columns() - 1;
            if (wrap_pending) {
              screen.SetCell(screen.row(), screen.column(), rt::MakeCell(static_cast<uint8_t>(c), attribute_));
            } else {
              screen.Put(static_cast<uint8_t>(c), attribute_);
            }
          }
          break;
        case ScreenOp::Kind::kEndLine:
          wrap_pending = false;
          screen.NewLine(attribute_);
          break;
        case ScreenOp::Kind::kColumn:
          wrap_pending = false;
          screen.SetColumn(op.column - 1);
          break;
        case ScreenOp::Kind::kColours:
          attribute_ = static_cast<uint8_t>(kPcColour[static_cast<int>(op.background) & 7] << 4 |
                                            kPcColour[static_cast<int>(op.foreground) & 7]);
          break;
        case ScreenOp::Kind::kDefaultColours:
          attribute_ = original_;
          break;
        case ScreenOp::Kind::kBlinkOff:
          attribute_ = static_cast<uint8_t>(attribute_ & ~kBlink);
          break;
      }
    }
    wrap_pending_ = wrap_pending;
    wrap_row_ = screen.row();
    screen.Show();
  }

  // Standard output on the console reaches the screen through DOS (whose
  // break check and console driver see it), the screen's text through the
  // video memory: two ways to one screen, which a holding console must keep
  // in their order and never fold into one (nullopt says so). Redirected, it
  // is apart from the screen.
  std::optional<bool> OutIsTerminal() override {
    std::optional<bool> console = HandleIsConsole(kStandardOutput);
    if (console && *console) return std::nullopt;
    return console;
  }

  int TerminalWidth() override {
    rt::TextScreen screen = rt::TextScreen::FromBios();
    return screen.is_text() ? screen.columns() : kDefaultWidth;
  }

  // INT 21h 0Ch with no function after it: the keys typed ahead go.
  void DiscardInput() override { asm volatile("int $0x21" : : "a"(0x0C00) : "memory", "cc"); }

  void CatchBreak() override { rt::CatchBreak(); }
  bool TakeBreak() override { return rt::TakeBreak(); }

 private:
  bool wrap_pending_ = false;
  int wrap_row_ = 0;
  bool has_attribute_ = false;
  uint8_t original_ = 0x07;
  uint8_t attribute_ = 0x07;
};

}  // namespace

Console& RealConsole() {
  static DosConsole console;
  return console;
}

}  // namespace haldup::host
