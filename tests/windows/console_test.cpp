// The Windows console layer in-process, on the console the program runs on
// (tests/wine_console starts it on Wine's console on a terminal): what
// a console on a terminal cannot show faithfully (tests/wine_console) is read
// back from the screen buffer here: the attributes the colour sequences set
// and reset, the cursor moves along the row, a full row without the console's
// own wrap, the width, the break key and the discarded keyboard input.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host/console.h"

namespace haldup::testing {
namespace {

class WindowsConsole : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    screen_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
    // Colours that are no one's default: the reset must come back to them.
    ::SetConsoleTextAttribute(screen_, kStartAttributes);
  }

  void SetUp() override {
    ASSERT_NE(screen_, INVALID_HANDLE_VALUE) << "no console for this process";
  }

  static CONSOLE_SCREEN_BUFFER_INFO About() {
    CONSOLE_SCREEN_BUFFER_INFO about{};
    ::GetConsoleScreenBufferInfo(screen_, &about);
    return about;
  }

  static void CursorTo(SHORT x, SHORT y) { ::SetConsoleCursorPosition(screen_, COORD{x, y}); }

  static constexpr WORD kStartAttributes = FOREGROUND_RED | FOREGROUND_GREEN | BACKGROUND_BLUE;
  static inline HANDLE screen_ = INVALID_HANDLE_VALUE;
  host::Console& console_ = host::RealConsole();
};

TEST_F(WindowsConsole, ColourSequencesSetAttributesAndTheResetRestoresTheStart) {
  ASSERT_TRUE(console_.HasTerminal());
  console_.Terminal("\x1b[37;40m");
  EXPECT_EQ(About().wAttributes & 0xff, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);  // light grey on black
  console_.Terminal("\x1b[31;44m" "\x1b[25m");  // blinking off changes nothing: a console never blinks
  EXPECT_EQ(About().wAttributes & 0xff, FOREGROUND_RED | BACKGROUND_BLUE);
  console_.Terminal("\x1b[0m");
  EXPECT_EQ(About().wAttributes & 0xff, kStartAttributes);
}

TEST_F(WindowsConsole, TextGoesAtTheCursorAndMovesAlongTheRow) {
  CursorTo(0, 3);
  console_.Terminal("ab");
  EXPECT_EQ(About().dwCursorPosition.X, 2);
  console_.Terminal("\x1b[3C");
  EXPECT_EQ(About().dwCursorPosition.X, 5);
  console_.Terminal("\r");
  EXPECT_EQ(About().dwCursorPosition.X, 0);
  EXPECT_EQ(About().dwCursorPosition.Y, 3);
  // An unfinished sequence and a lone escape show nothing.
  console_.Terminal("\x1b" "x\x1b[");
  EXPECT_EQ(About().dwCursorPosition.X, 1);
}

TEST_F(WindowsConsole, AFullRowHoldsTheCursorInTheLastColumnUntilTheLineBreak) {
  const int width = console_.TerminalWidth();
  EXPECT_EQ(width, About().dwSize.X);
  CursorTo(0, 5);
  console_.Terminal(std::string(static_cast<size_t>(width), 'x'));
  // Still in its row (Windows holds it in the last column; Wine's console
  // takes it back to the first), so that the line break that follows makes
  // one new row, not two.
  EXPECT_EQ(About().dwCursorPosition.Y, 5);
  console_.Terminal("\r\n");
  EXPECT_EQ(About().dwCursorPosition.Y, 6);
  EXPECT_EQ(About().dwCursorPosition.X, 0);
  // The console's own wrapping is back for everyone else.
  DWORD mode = 0;
  ASSERT_TRUE(::GetConsoleMode(screen_, &mode));
  EXPECT_TRUE(mode & ENABLE_WRAP_AT_EOL_OUTPUT);
}

TEST_F(WindowsConsole, StandardOutputApartFromTheConsoleIsToldApart) {
  // The test's standard output is a pipe to the test that started it.
  EXPECT_EQ(console_.OutIsTerminal(), std::optional<bool>(false));
}

TEST_F(WindowsConsole, BreakKeysAreNotedOnceCaughtAndTypedKeysDiscarded) {
  console_.CatchBreak();
  // Ctrl-Break takes the same way (CTRL_BREAK_EVENT), but Wine's console
  // raises it for no process: only Ctrl-C can be sent here.
  for (DWORD event : {DWORD{CTRL_C_EVENT}}) {
    SCOPED_TRACE(event);
    ASSERT_TRUE(::GenerateConsoleCtrlEvent(event, 0));
    bool noted = false;
    for (int i = 0; i < 200 && !noted; ++i) {
      noted = console_.TakeBreak();
      if (!noted) ::Sleep(10);
    }
    EXPECT_TRUE(noted);
    EXPECT_FALSE(console_.TakeBreak());
  }

  HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(input, INVALID_HANDLE_VALUE);
  INPUT_RECORD key{};
  key.EventType = KEY_EVENT;
  key.Event.KeyEvent.bKeyDown = TRUE;
  key.Event.KeyEvent.wRepeatCount = 1;
  key.Event.KeyEvent.uChar.AsciiChar = 'y';
  DWORD written = 0;
  ASSERT_TRUE(::WriteConsoleInputA(input, &key, 1, &written));
  DWORD waiting = 0;
  ::GetNumberOfConsoleInputEvents(input, &waiting);
  EXPECT_GE(waiting, 1u);
  console_.DiscardInput();
  ::GetNumberOfConsoleInputEvents(input, &waiting);
  EXPECT_EQ(waiting, 0u);
  ::CloseHandle(input);
}

}  // namespace
}  // namespace haldup::testing
