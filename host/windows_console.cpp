// Windows implementation of the console: the standard handles, the console
// screen buffer (CONOUT$), the console's input (CONIN$) and its control handler.
//
// The layers above speak to the screen in the ANSI.SYS dialect that DOS itself
// understood: printable bytes, CR and LF, and the escape sequences for
// attributes (ESC [ ... m) and cursor moves along the row (ESC [ n C, D, G) and
// erasing the rest of it (ESC [ K). Here they become console calls, so that the
// screen is right on every console, whether or not it interprets escapes.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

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

// ANSI colour numbers count red 1, green 2, blue 4; console attributes the
// other way round.
WORD ConsoleColour(int ansi) {
  return static_cast<WORD>(((ansi & 1) ? 4 : 0) | (ansi & 2) | ((ansi & 4) ? 1 : 0));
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

  bool HasTerminal() override { return Screen() != INVALID_HANDLE_VALUE; }

  void Terminal(std::string_view text) override {
    HANDLE screen = Screen();
    if (screen == INVALID_HANDLE_VALUE) return;
    // A byte written in the last column leaves the cursor there, as a terminal
    // holds it at the margin: the layer above sends the line break itself.
    DWORD mode = 0;
    bool restore = ::GetConsoleMode(screen, &mode) && (mode & ENABLE_WRAP_AT_EOL_OUTPUT) &&
                   ::SetConsoleMode(screen, mode & ~DWORD{ENABLE_WRAP_AT_EOL_OUTPUT});
    Render(screen, text);
    if (restore) ::SetConsoleMode(screen, mode);
  }

  // A process has one console: standard output is its screen when it is a
  // console handle at all.
  std::optional<bool> OutIsTerminal() override {
    if (Screen() == INVALID_HANDLE_VALUE) return false;
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return out != nullptr && out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode);
  }

  int TerminalWidth() override {
    HANDLE screen = Screen();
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
  HANDLE Screen() {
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

  void Render(HANDLE screen, std::string_view text) {
    while (!text.empty()) {
      size_t escape = text.find('\x1b');
      WriteAll(screen, text.substr(0, escape));
      if (escape == std::string_view::npos) return;
      text.remove_prefix(escape + 1);
      if (text.empty() || text[0] != '[') continue;  // a lone ESC is dropped
      size_t end = 1;
      while (end < text.size() && !(text[end] >= 0x40 && text[end] <= 0x7e)) ++end;
      if (end == text.size()) return;  // an unfinished sequence is dropped
      Sequence(screen, text.substr(1, end - 1), text[end]);
      text.remove_prefix(end + 1);
    }
  }

  // One control sequence: its parameters (digits and semicolons) and final byte.
  void Sequence(HANDLE screen, std::string_view parameters, char final) {
    std::vector<int> numbers(1, 0);
    for (char c : parameters) {
      if (c == ';') {
        numbers.push_back(0);
      } else if (c >= '0' && c <= '9') {
        numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 9999);
      } else {
        return;  // private and intermediate bytes: nothing ANSI.SYS knew
      }
    }
    switch (final) {
      case 'm':
        for (int n : numbers) Attribute(n);
        ::SetConsoleTextAttribute(screen, attributes_);
        return;
      case 'C':
        MoveAlongRow(screen, std::max(numbers[0], 1), true);
        return;
      case 'D':
        MoveAlongRow(screen, -std::max(numbers[0], 1), true);
        return;
      case 'G':
        MoveAlongRow(screen, std::max(numbers[0], 1) - 1, false);
        return;
      case 'K':
        if (numbers[0] == 0) EraseRestOfRow(screen);
        return;
      default:
        return;
    }
  }

  // A colour number names one of the eight colours at normal intensity, as
  // ANSI.SYS drew it: the intensity bits that the console started with (after
  // `color 0e`, say) are part of its own colours, not a bold the text asked
  // for, so 37 on 40 is light grey on black (0x07) whatever the console showed
  // before. Only bold (1), until 22 or 0, brightens the colours named after it.
  void Attribute(int n) {
    if (n == 0) {
      attributes_ = default_attributes_;
      bold_ = false;
    } else if (n == 1) {
      attributes_ |= FOREGROUND_INTENSITY;
      bold_ = true;
    } else if (n == 22) {
      attributes_ &= static_cast<WORD>(~FOREGROUND_INTENSITY);
      bold_ = false;
    } else if (n >= 30 && n <= 37) {
      const WORD intensity = bold_ ? FOREGROUND_INTENSITY : 0;
      attributes_ = static_cast<WORD>((attributes_ & ~kForegroundAll) | ConsoleColour(n - 30) | intensity);
    } else if (n == 39) {
      attributes_ = static_cast<WORD>((attributes_ & ~kForegroundAll) | (default_attributes_ & kForegroundAll));
    } else if (n >= 40 && n <= 47) {
      attributes_ = static_cast<WORD>((attributes_ & ~kBackgroundAll) | (ConsoleColour(n - 40) << 4));
    } else if (n == 49) {
      attributes_ = static_cast<WORD>((attributes_ & ~kBackgroundAll) | (default_attributes_ & kBackgroundAll));
    }
    // 5 and 25 (blinking on and off): a console screen never blinks.
  }

  void MoveAlongRow(HANDLE screen, int by, bool relative) {
    CONSOLE_SCREEN_BUFFER_INFO about;
    if (!::GetConsoleScreenBufferInfo(screen, &about)) return;
    int column = relative ? about.dwCursorPosition.X + by : by;
    column = std::clamp(column, 0, std::max(about.dwSize.X - 1, 0));
    COORD to{static_cast<SHORT>(column), about.dwCursorPosition.Y};
    ::SetConsoleCursorPosition(screen, to);
  }

  void EraseRestOfRow(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO about;
    if (!::GetConsoleScreenBufferInfo(screen, &about)) return;
    DWORD count = static_cast<DWORD>(std::max(about.dwSize.X - about.dwCursorPosition.X, 0));
    DWORD done = 0;
    ::FillConsoleOutputCharacterA(screen, ' ', count, about.dwCursorPosition, &done);
    ::FillConsoleOutputAttribute(screen, attributes_, count, about.dwCursorPosition, &done);
  }

  bool tried_ = false;
  HANDLE screen_ = INVALID_HANDLE_VALUE;
  WORD default_attributes_ = kForeground;
  WORD attributes_ = kForeground;
  bool bold_ = false;  // SGR 1 in force
};

}  // namespace

Console& RealConsole() {
  static WindowsConsole console;
  return console;
}

}  // namespace haldup::host
