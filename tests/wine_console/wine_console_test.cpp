// The Windows programs on a console, as a user of Wine's console on a
// terminal sees them: each case runs the Windows program and this build's own
// program on the same files, and the screens they leave (rows and cursor), the
// exit statuses and the files must be the same. The terminal tests of each
// edition hold this build's screens to their literal rows.
//
// Wine's console draws its screen buffer onto the terminal by itself: it sends
// the cells that changed, in its own escape sequences, when it gets round to
// it. What it cannot show therefore stays with the in-process tests of the
// Windows console (tests/windows): the raw bytes, a screen taken mid-run, and
// colours that equal the console's defaults (light grey on black, which Wine
// sends as no colour at all).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace haldup::testing {
namespace {

struct Case {
  const char* name;
  Edition edition;
  std::vector<std::string> args;
};

class WineConsole : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("WINEPREFIX", HALDUP_WINE_PREFIX, 1);
    ::setenv("WINEDEBUG", "-all", 1);
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
  }

  // Runs one edition's program in a fresh folder holding in.bmp; `windows`
  // picks the Windows program under Wine.
  TerminalRun Run(const Case& c, bool windows, std::string* result) {
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(64, 48));
    TerminalOptions options;
    options.cwd = dir.path();
    options.timeout_ms = 60000;
    const std::string name = c.edition.program;
    TerminalRun run;
    if (windows) {
      std::vector<std::string> args = {std::string(HALDUP_WINDOWS_BIN_DIR) + "/" + name + ".exe"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      run = RunInTerminal(HALDUP_WINE, args, options);
    } else {
      run = RunInTerminal(BinaryPath(name), c.args, options);
    }
    *result = FileExists(dir / "out.bmp") ? ReadFile(dir / "out.bmp") : "(none)";
    EXPECT_FALSE(FileExists(dir / "out.tmp"));
    return run;
  }
};

TEST_F(WineConsole, TheScreensAreThoseOfThePosixPrograms) {
  const Case cases[] = {
      {"A halves twice", Edition::kA, {"/2", "in.bmp", "out.bmp"}},
      {"A's usage screen", Edition::kA, {"/2", "in.bmp"}},
      {"B halves three times", Edition::kB, {"/3", "in.bmp", "out.bmp"}},
      {"B doubles", Edition::kB, {"*1", "in.bmp", "out.bmp"}},
      {"B's usage screen", Edition::kB, {"/0", "in.bmp", "out.bmp"}},
      {"B's failure report", Edition::kB, {"/1", "missing.bmp", "out.bmp"}},
      {"C halves twice", Edition::kC, {"/2", "in.bmp", "out.bmp"}},
      {"C's usage screen", Edition::kC, {"x"}},
      {"C's run-time error", Edition::kC, {"/1", "missing.bmp", "out.bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string posix_result, windows_result;
    TerminalRun posix = Run(c, false, &posix_result);
    TerminalRun windows = Run(c, true, &windows_result);
    EXPECT_EQ(windows.exit_status, posix.exit_status);
    EXPECT_EQ(windows.Screen(), posix.Screen());
    EXPECT_EQ(windows.cursor_row, posix.cursor_row);
    EXPECT_EQ(windows.cursor_col, posix.cursor_col);
    EXPECT_TRUE(windows_result == posix_result) << "out.bmp differs";
  }
}

// Ctrl-C at Wine's console reaches edition B through the console's control
// handler, and the run ends as on every host: "^C" after the progress text,
// status 255, the target holding the rows done so far and no temp file.
TEST_F(WineConsole, CtrlCEndsALongRunOfEditionB) {
  constexpr int kRows = 16384;
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(1024, kRows));
  TerminalOptions options;
  options.cwd = dir.path();
  options.stdout_apart = true;
  // Wine's console shows the progress when it repaints, not text by text:
  // the key goes at the first percentage it shows.
  options.interrupt_when.push_back('%');
  options.timeout_ms = 60000;
  TerminalRun t = RunInTerminal(
      HALDUP_WINE, {std::string(HALDUP_WINDOWS_BIN_DIR) + "/" + Edition::kB.program + ".exe", "*1", "in.bmp", "out.bmp"},
      options);
  ASSERT_TRUE(t.interrupted);
  ExpectDoublingEndedByCtrlC(t, dir, kRows);
}

// Ctrl-C at Wine's console ends editions A and C mid-run, as the break ends
// any program that does not catch it; the files stay as they stand (the
// target holds the rows done so far). Windows ends such a program with
// 0xC000013A, which Wine hands on as its low byte; Wine's own default
// handler ends it with 0 instead, which is what this Wine shows.
TEST_F(WineConsole, CtrlCEndsEditionsAAndCMidRun) {
  constexpr int kRows = 16384;
  for (Edition edition : {Edition::kA, Edition::kC}) {
    SCOPED_TRACE(edition.program);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(1024, kRows));
    TerminalOptions options;
    options.cwd = dir.path();
    options.interrupt_when.push_back('%');
    options.timeout_ms = 60000;
    TerminalRun t = RunInTerminal(HALDUP_WINE,
                                  {std::string(HALDUP_WINDOWS_BIN_DIR) + "/" + edition.program + ".exe", "*1",
                                   "in.bmp", "out.bmp"},
                                  options);
    ASSERT_TRUE(t.interrupted);
    EXPECT_TRUE(t.exit_status == (0xC000013A & 0xff) || t.exit_status == 0) << t.exit_status;
    EXPECT_EQ(t.Screen().find("100"), std::string::npos) << t.Screen();
    EXPECT_LT(ReadFile(dir / "out.bmp").size(), 1078u + 2048u * 2 * kRows);
    EXPECT_FALSE(FileExists(dir / "out.tmp"));
  }
}

// The batch loops of the Windows manual pages of editions A and B, as the
// pages give them, run by the command prompt on Wine's console: each image
// that was not halved is named, the others are halved.
TEST_F(WineConsole, TheManualPagesBatchLoopsNameEachImageNotHalved) {
  const std::string loop_a =
      "@echo off\r\n"
      "if not exist half mkdir half\r\n"
      "for %%f in (*.bmp) do call :halve %%f\r\n"
      "goto :eof\r\n"
      ":halve\r\n"
      "haldup-a /1 %1 half\\%1 >run.txt\r\n"
      "if errorlevel 1 goto not_halved\r\n"
      "for /f \"delims=\" %%l in (run.txt) do set \"last=%%l\"\r\n"
      "if \"%last:~-5,3%\"==\"100\" goto :eof\r\n"
      ":not_halved\r\n"
      "echo %1: not halved\r\n";
  const std::string loop_b =
      "@echo off\r\n"
      "if not exist half mkdir half\r\n"
      "for %%f in (*.bmp) do (\r\n"
      "  if exist half\\%%f del half\\%%f\r\n"
      "  haldup-b /1 %%f half\\%%f\r\n"
      "  if errorlevel 1 (echo %%f: not halved) else if not exist half\\%%f echo %%f: not halved\r\n"
      ")\r\n";
  for (const auto& [edition, loop] : {std::pair<std::string, std::string>{"a", loop_a}, {"b", loop_b}}) {
    SCOPED_TRACE(edition);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(64, 48));
    WriteFile(dir / "odd.bmp", MakeBmp(64, 47));  // an odd height: the size message
    WriteFile(dir / "bad.bmp", "not an image");
    const std::string program = "haldup-" + edition + ".exe";
    WriteFile(dir / program, ReadFile(std::string(HALDUP_WINDOWS_BIN_DIR) + "/" + program));
    WriteFile(dir / "loop.bat", loop);
    TerminalOptions options;
    options.cwd = dir.path();
    options.timeout_ms = 60000;
    TerminalRun run = RunInTerminal(HALDUP_WINE, {"cmd", "/c", "loop.bat"}, options);
    const std::string screen = run.Screen();
    EXPECT_NE(screen.find("bad.bmp: not halved"), std::string::npos) << screen;
    EXPECT_NE(screen.find("odd.bmp: not halved"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("in.bmp: not halved"), std::string::npos) << screen;
    EXPECT_TRUE(FileExists(dir / "half/in.bmp"));
    EXPECT_FALSE(FileExists(dir / "half/bad.bmp"));
  }
}

// The console layer's own tests, on Wine's console: attributes, cursor moves,
// the last column, the width and the break keys, read back from the screen
// buffer (tests/windows/console_test.cpp).
TEST_F(WineConsole, TheConsoleLayerOnARealConsole) {
  TerminalOptions options;
  options.stdout_apart = true;
  options.timeout_ms = 60000;
  TerminalRun run = RunInTerminal(
      HALDUP_WINE, {std::string(HALDUP_WINDOWS_BIN_DIR) + "/windows_console_test.exe"}, options);
  EXPECT_EQ(run.exit_status, 0) << run.out;
  EXPECT_NE(run.out.find("[  PASSED  ] 6 tests"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("SKIPPED"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace haldup::testing
