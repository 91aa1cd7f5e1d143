// The Windows console layer in-process, on the console the program runs on
// (tests/wine_console starts it on Wine's console on a terminal): what
// a console on a terminal cannot show faithfully (tests/wine_console) is read
// back from the screen buffer here: the attributes the colours set and reset,
// the cursor moves along the row, a full row without the console's
// own wrap, the width, the break key and the discarded keyboard input.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

  // Bright yellow on blue (`color 1e`): its intensity bit is the console's
  // own, which no colour the text names keeps.
  static constexpr WORD kStartAttributes = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE;
  static inline HANDLE screen_ = INVALID_HANDLE_VALUE;
  host::Console& console_ = host::RealConsole();
};

TEST_F(WindowsConsole, ColoursSetAttributesAtNormalIntensityAndTheDefaultRestoresTheStart) {
  ASSERT_TRUE(console_.HasTerminal());
  console_.ScreenColours(host::Colour::kLightGrey, host::Colour::kBlack);
  EXPECT_EQ(About().wAttributes & 0xff, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);  // 0x07
  console_.ScreenColours(host::Colour::kRed, host::Colour::kBlue);
  console_.ScreenBlinkOff();  // changes nothing: a console never blinks
  EXPECT_EQ(About().wAttributes & 0xff, FOREGROUND_RED | BACKGROUND_BLUE);
  console_.ScreenColours(host::Colour::kBrown, host::Colour::kCyan);
  EXPECT_EQ(About().wAttributes & 0xff, FOREGROUND_RED | FOREGROUND_GREEN | BACKGROUND_GREEN | BACKGROUND_BLUE);
  console_.ScreenDefaultColours();
  EXPECT_EQ(About().wAttributes & 0xff, kStartAttributes);
}

// Edition C's screen, as a user at a console set to bright colours sees it:
// every character it writes is light grey on black (0x07), and the console
// has its own colours back when the run ends.
TEST_F(WindowsConsole, EditionCWritesLightGreyOnBlackWhateverTheConsoleShowed) {
  wchar_t self[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring program(self, length);
  program.replace(program.find_last_of(L"\\/") + 1, std::wstring::npos, L"haldup-c.exe");
  for (WORD start : {WORD{0x0e}, WORD{0x1e}}) {  // `color 0e`, `color 1e`
    SCOPED_TRACE(start);
    ::SetConsoleTextAttribute(screen_, start);
    CursorTo(0, 0);
    const CONSOLE_SCREEN_BUFFER_INFO before = About();
    DWORD done = 0;
    const DWORD cells = static_cast<DWORD>(before.dwSize.X) * 12;
    ::FillConsoleOutputCharacterA(screen_, ' ', cells, COORD{0, 0}, &done);
    ::FillConsoleOutputAttribute(screen_, start, cells, COORD{0, 0}, &done);

    // A wrong command line: the usage screen, on this console.
    std::wstring line = L"haldup-c.exe x";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &child));
    ASSERT_EQ(::WaitForSingleObject(child.hProcess, 60000), WAIT_OBJECT_0);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);

    std::string text(cells, '\0');
    std::vector<WORD> attributes(cells);
    ASSERT_TRUE(::ReadConsoleOutputCharacterA(screen_, text.data(), cells, COORD{0, 0}, &done));
    ASSERT_TRUE(::ReadConsoleOutputAttribute(screen_, attributes.data(), cells, COORD{0, 0}, &done));
    ASSERT_NE(text.find("usage"), std::string::npos) << text;
    for (size_t i = 0; i < cells; ++i) {
      if (text[i] != ' ') {
        EXPECT_EQ(attributes[i], 0x07) << "the character '" << text[i] << "' at cell " << i;
      }
    }
    EXPECT_EQ(About().wAttributes, start);  // the console's own colours again
  }
  ::SetConsoleTextAttribute(screen_, kStartAttributes);
}

TEST_F(WindowsConsole, TextGoesAtTheCursorAndMovesAlongTheRow) {
  CursorTo(0, 3);
  console_.ScreenText("ab");
  EXPECT_EQ(About().dwCursorPosition.X, 2);
  console_.ScreenColumn(6);
  EXPECT_EQ(About().dwCursorPosition.X, 5);
  console_.ScreenColumn(1);
  EXPECT_EQ(About().dwCursorPosition.X, 0);
  EXPECT_EQ(About().dwCursorPosition.Y, 3);
  // Several ops in one call, in their order.
  const host::ScreenOp ops[] = {host::ScreenOp::Text("xyz"), host::ScreenOp::Column(2), host::ScreenOp::Text("Q")};
  console_.Screen(ops);
  EXPECT_EQ(About().dwCursorPosition.X, 2);
  char row[3] = {};
  DWORD read = 0;
  ASSERT_TRUE(::ReadConsoleOutputCharacterA(screen_, row, 3, COORD{0, 3}, &read));
  EXPECT_EQ(std::string(row, 3), "xQz");
}

TEST_F(WindowsConsole, AFullRowHoldsTheCursorInTheLastColumnUntilTheLineBreak) {
  const int width = console_.TerminalWidth();
  EXPECT_EQ(width, About().dwSize.X);
  CursorTo(0, 5);
  console_.ScreenText(std::string(static_cast<size_t>(width), 'x'));
  // Still in its row (Windows holds it in the last column; Wine's console
  // takes it back to the first), so that the line break that follows makes
  // one new row, not two.
  EXPECT_EQ(About().dwCursorPosition.Y, 5);
  console_.ScreenEndLine();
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
