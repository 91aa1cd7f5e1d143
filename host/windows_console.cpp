// Windows implementation of the console: the standard handles, the console
// screen buffer (CONOUT$), the console's input (CONIN$) and its control handler.
//
// The screen's typed calls become console calls (text written at the cursor,
// the cursor set, the attributes set), so that the screen is right on every
// console, whether or not it interprets escape sequences.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <optional>

#include "host/console.h"

namespace haldup::host {
namespace {

std::atomic<bool> break_noted{false};

BOOL WINAPI NoteBreak(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  break_noted.store(true);
  return TRUE;
}

void WriteAll(HANDLE h, std::string_view text) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  while (!text.empty()) {
    DWORD put = 0;
    DWORD ask = static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 20));
    if (!::WriteFile(h, text.data(), ask, &put, nullptr) || put == 0) return;  // never checked
    text.remove_prefix(put);
  }
}

// The colours count red 1, green 2, blue 4 (the terminal's colour numbers);
// console attributes the other way round.
WORD ConsoleColour(Colour colour) {
  const int n = static_cast<int>(colour);
  return static_cast<WORD>(((n & 1) ? 4 : 0) | (n & 2) | ((n & 4) ? 1 : 0));
}

constexpr WORD kForeground = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
constexpr WORD kBackground = BACKGROUND_RED | BACKGROUND_GREEN | BACKGROUND_BLUE;
// The colour bits with their intensity bit.
constexpr WORD kForegroundAll = kForeground | FOREGROUND_INTENSITY;
constexpr WORD kBackgroundAll = kBackground | BACKGROUND_INTENSITY;

class WindowsConsole final : public Console {
 public:
  void Out(std::string_view text) override { WriteAll(::GetStdHandle(STD_OUTPUT_HANDLE), text); }
  void Err(std::string_view text) override { WriteAll(::GetStdHandle(STD_ERROR_HANDLE), text); }

  bool HasTerminal() override { return ScreenHandle() != INVALID_HANDLE_VALUE; }

  void Screen(std::span<const ScreenOp> ops) override {
    HANDLE screen = ScreenHandle();
    if (screen == INVALID_HANDLE_VALUE) return;
    // A byte written in the last column leaves the cursor there, as a terminal
    // holds it at the margin: the layer above sends the line end itself.
    DWORD mode = 0;
    bool restore = ::GetConsoleMode(screen, &mode) && (mode & ENABLE_WRAP_AT_EOL_OUTPUT) &&
                   ::SetConsoleMode(screen, mode & ~DWORD{ENABLE_WRAP_AT_EOL_OUTPUT});
    for (const ScreenOp& op : ops) Do(screen, op);
    if (restore) ::SetConsoleMode(screen, mode);
  }

  // A process has one console: standard output is its screen when it is a
  // console handle at all.
  std::optional<bool> OutIsTerminal() override {
    if (ScreenHandle() == INVALID_HANDLE_VALUE) return false;
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return out != nullptr && out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode);
  }

  int TerminalWidth() override {
    HANDLE screen = ScreenHandle();
    CONSOLE_SCREEN_BUFFER_INFO about;
    if (screen != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(screen, &about) &&
        about.dwSize.X > 0) {
      return about.dwSize.X;
    }
    return 80;
  }

  void DiscardInput() override {
    HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) return;
    ::FlushConsoleInputBuffer(input);
    ::CloseHandle(input);
  }

  void CatchBreak() override { ::SetConsoleCtrlHandler(NoteBreak, TRUE); }

  bool TakeBreak() override { return break_noted.exchange(false); }

 private:
  HANDLE ScreenHandle() {
    if (!tried_) {
      tried_ = true;
      screen_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
      CONSOLE_SCREEN_BUFFER_INFO about;
      if (screen_ != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(screen_, &about)) {
        default_attributes_ = attributes_ = about.wAttributes;
      } else if (screen_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(screen_);  // a handle that is no console screen
        screen_ = INVALID_HANDLE_VALUE;
      }
    }
    return screen_;
  }

  void Do(HANDLE screen, const ScreenOp& op) {
    switch (op.kind) {
      case ScreenOp::Kind::kText:
        WriteAll(screen, op.text);
        return;
      case ScreenOp::Kind::kEndLine:
        WriteAll(screen, "\r\n");
        return;
      case ScreenOp::Kind::kColumn:
        ToColumn(screen, std::max<int>(op.column, 1) - 1);
        return;
      case ScreenOp::Kind::kColours:
        // Each colour at normal intensity, as ANSI.SYS drew the colour numbers:
        // the intensity bits that the console started with (after `color 0e`,
        // say) are part of its own colours, so light grey on black is 0x07
        // whatever the console showed before.
        attributes_ = static_cast<WORD>((attributes_ & ~(kForegroundAll | kBackgroundAll)) |
                                        ConsoleColour(op.foreground) | (ConsoleColour(op.background) << 4));
        ::SetConsoleTextAttribute(screen, attributes_);
        return;
      case ScreenOp::Kind::kDefaultColours:
        attributes_ = default_attributes_;
        ::SetConsoleTextAttribute(screen, attributes_);
        return;
      case ScreenOp::Kind::kBlinkOff:
        return;  // a console screen never blinks
    }
  }

  void ToColumn(HANDLE screen, int column) {
    CONSOLE_SCREEN_BUFFER_INFO about;
    if (!::GetConsoleScreenBufferInfo(screen, &about)) return;
    column = std::clamp(column, 0, std::max(about.dwSize.X - 1, 0));
    ::SetConsoleCursorPosition(screen, COORD{static_cast<SHORT>(column), about.dwCursorPosition.Y});
  }

  bool tried_ = false;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  WORD default_attributes_ = kForeground;
  WORD attributes_ = kForeground;
};

}  // namespace

Console& RealConsole() {
  static WindowsConsole console;
  return console;
}

}  // namespace haldup::host
