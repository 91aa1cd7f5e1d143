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

// INT 21h 4400h on handle 1: a character device (bit 7) that is the
// console's output (bit 1).
std::optional<bool> HandleIsConsole(uint16_t handle) {
  uint16_t ax = 0x4400;
  uint16_t dx = 0;
  bool carry;
  asm volatile("push %%ebp\n\tint $0x21\n\tpop %%ebp"
               : "=@ccc"(carry), "+a"(ax), "=d"(dx)
               : "b"(handle)
               : "memory");
  if (carry) return std::nullopt;
  return (dx & 0x80) != 0 && (dx & 0x02) != 0;
}

class DosConsole final : public Console {
 public:
  void Out(std::string_view text) override { rt::Write(kStandardOutput, text.data(), text.size()); }
  void Err(std::string_view text) override { rt::Write(kStandardError, text.data(), text.size()); }

  bool HasTerminal() override { return rt::TextScreen::FromBios().is_text(); }

  void Screen(std::span<const ScreenOp> ops) override {
    rt::TextScreen screen = rt::TextScreen::FromBios();
    if (!screen.is_text()) return;
    if (!has_attribute_) {
      original_ = attribute_ = screen.AttributeAtCursor();
      has_attribute_ = true;
    }
    for (const ScreenOp& op : ops) {
      switch (op.kind) {
        case ScreenOp::Kind::kText:
          for (char c : op.text) screen.Put(static_cast<uint8_t>(c), attribute_);
          break;
        case ScreenOp::Kind::kEndLine:
          screen.NewLine(attribute_);
          break;
        case ScreenOp::Kind::kColumn:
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
    screen.Show();
  }

  std::optional<bool> OutIsTerminal() override { return HandleIsConsole(kStandardOutput); }

  int TerminalWidth() override {
    rt::TextScreen screen = rt::TextScreen::FromBios();
    return screen.is_text() ? screen.columns() : kDefaultWidth;
  }

  // INT 21h 0Ch with no function after it: the keys typed ahead go.
  void DiscardInput() override { asm volatile("int $0x21" : : "a"(0x0C00) : "memory", "cc"); }

  void CatchBreak() override { rt::CatchBreak(); }
  bool TakeBreak() override { return rt::TakeBreak(); }

 private:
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
