// HOSTCON.EXE OP OP ...
//
// The DOS host's console (host::RealConsole) at work, one call a word, its
// fields split at ':' ('~' in a text for a blank):
//   o:TEXT    Out(TEXT)                 (no line end added)
//   t:TEXT    ScreenText(TEXT)
//   n         ScreenEndLine()
//   c:N       ScreenColumn(N)
//   k:F:B     ScreenColours(F, B), the seam's colour numbers 0..7
//   d         ScreenDefaultColours()
//   b         ScreenBlinkOff()
//   h:TEXT    TEXT through a HoldingConsole over the real one, then Flush
//   w         Out("width N") with TerminalWidth()
//   i         Out("terminal 1", "0" or "?") with OutIsTerminal()
//   z         Out("clock OK") when Now() never goes back over a thousand
//             reads and moves on within a bounded wait
//   g         CatchBreak(), then INT 1Bh: Out("break 1") when TakeBreak()
//             saw it, and "0" on a second TakeBreak()
//   m:N       the video mode N (decimal), through the BIOS
//   v         Out("mode N") with the BIOS's video mode
//   e:P       EndOnTerminate("no room" and CR LF, standard output (P "o")
//             or the screen (P "s"), status 8)
//   N         a plain new of more bytes than the heap holds
#include <cstdint>

#include "dos_runtime/text_screen.h"
#include "host/console.h"
#include "host/end_on_terminate.h"
#include "host/holding_console.h"
#include "tests/dosbox/programs/words.h"

using haldup::dosbox_test::Line;
using haldup::dosbox_test::NextField;
using haldup::dosbox_test::ParseNumber;
using haldup::dosbox_test::Text;
using namespace haldup::host;

namespace {

bool ClockMovesOn(Console& console) {
  int64_t first = console.Now();
  int64_t last = first;
  for (int i = 0; i < 1000; ++i) {
    int64_t now = console.Now();
    if (now < last) return false;
    last = now;
  }
  // A timer tick is 55 ms; the bound is far above the time that takes.
  for (uint32_t i = 0; i < 50'000'000 && last == first; ++i) last = console.Now();
  return last > first;
}

bool Do(std::string_view word) {
  Console& console = RealConsole();
  std::string_view rest = word;
  std::string_view op = NextField(rest, ':');
  if (op.size() != 1) return false;
  uint64_t a, b;
  Line line;
  switch (op[0]) {
    case 'o':
      console.Out(Text(rest).view());
      return true;
    case 't':
      console.ScreenText(Text(rest).view());
      return true;
    case 'n':
      console.ScreenEndLine();
      return true;
    case 'c':
      if (!ParseNumber(rest, 10, &a)) return false;
      console.ScreenColumn(static_cast<int>(a));
      return true;
    case 'k':
      if (!ParseNumber(NextField(rest, ':'), 10, &a) || !ParseNumber(rest, 10, &b) || a > 7 || b > 7) return false;
      console.ScreenColours(static_cast<Colour>(a), static_cast<Colour>(b));
      return true;
    case 'd':
      console.ScreenDefaultColours();
      return true;
    case 'b':
      console.ScreenBlinkOff();
      return true;
    case 'h': {
      HoldingConsole held(console);
      held.ScreenText(Text(rest).view());
      held.Flush();
      return true;
    }
    case 'w':
      line.Text("width ").Number(console.TerminalWidth());
      break;
    case 'i': {
      std::optional<bool> terminal = console.OutIsTerminal();
      line.Text("terminal ").Text(!terminal ? "?" : *terminal ? "1" : "0");
      break;
    }
    case 'z':
      line.Text(ClockMovesOn(console) ? "clock OK" : "clock FAILED");
      break;
    case 'g': {
      console.CatchBreak();
      asm volatile("int $0x1b" : : : "memory", "cc");
      bool first = console.TakeBreak();
      line.Text("break ").Unsigned(first).Text(" ").Unsigned(console.TakeBreak());
      break;
    }
    case 'm': {
      if (!ParseNumber(rest, 10, &a) || a > 0x7F) return false;
      auto ax = static_cast<uint16_t>(a);
      asm volatile("push %%ebp\n\tint $0x10\n\tpop %%ebp" : "+a"(ax) : : "memory", "cc", "bx", "cx", "dx");
      return true;
    }
    case 'e':
      if (rest != "o" && rest != "s") return false;
      EndOnTerminate("no room\r\n", rest == "o" ? TextPlace::kStandardOutput : TextPlace::kScreen, 8);
      return true;
    case 'N': {
      // Kept where the compiler must make it.
      static char* volatile kept;
      kept = new char[0xFFF0];
      return kept != nullptr;
    }
    case 'v':
      line.Text("mode ").Unsigned(haldup::dos_runtime::TextScreen::FromBios().mode());
      break;
    default:
      return false;
  }
  line.Text("\r\n");
  console.Out(line.view());
  return true;
}

}  // namespace

int main() { return haldup::dosbox_test::DoEachWord(Do); }
