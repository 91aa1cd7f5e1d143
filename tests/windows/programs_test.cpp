// The Windows programs as a user at the Windows command prompt runs
// them: a command line in, the exit status, standard output's bytes and the
// files afterwards out. Without a console the screen of editions B and C is
// standard error, as on a POSIX host without a terminal.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/progress.h"
#include "tests/support/texts.h"
#include "tests/support/windows_process.h"

namespace haldup::testing {
namespace {

// The images that halvings and a doubling make of MakeBmp's pattern, computed
// here from the pixels alone: each 2 x 2 block becomes its rounded average,
// each pixel a 2 x 2 block.
using Picture = std::function<uint8_t(int x, int y)>;

Picture HalfOf(Picture p) {
  return [p](int x, int y) {
    int sum = p(2 * x, 2 * y) + p(2 * x + 1, 2 * y) + p(2 * x, 2 * y + 1) + p(2 * x + 1, 2 * y + 1);
    return static_cast<uint8_t>((sum + 2) / 4);
  };
}

std::string Halved(int w, int h) { return MakeBmp(w / 2, h / 2, HalfOf(PatternPixel)); }

std::string Doubled(int w, int h) {
  return MakeBmp(w * 2, h * 2, [](int x, int y) { return PatternPixel(x / 2, y / 2); });
}

std::string Program(Edition edition) { return BinaryPath(edition.program); }

// The progress texts of edition A's pass over `rows` rows on a redirected
// standard output: no carriage returns, the pass closed by CR LF.
std::string ProgressA(int rows) { return ExpectedPass(Edition::kA, rows, false); }
// The screen of one pass of edition B, and of edition C's run of one pass
// (which starts on a new row), as a stream without escapes.
std::string ScreenB(int rows) { return ExpectedPass(Edition::kB, rows); }
std::string ScreenC(int rows) { return "\r\n" + ExpectedPass(Edition::kC, rows); }

const std::string kUsageA = UsageText(Edition::kA);

struct Case {
  const char* name;
  Edition edition;
  std::string tail;  // the command line after the program's name, as typed
  int status;
  std::string out;          // standard output, exactly
  std::string err;          // standard error: the screen of editions B and C without a console
  std::string result_name;  // the file the run leaves
  std::string result;       // its bytes
};

TEST(WindowsPrograms, HalveAndDoubleAsOnEveryHost) {
  const Case cases[] = {
      {"A halves", Edition::kA, " /1 in.bmp out.bmp", 0, ProgressA(24), "", "out.bmp", Halved(64, 48)},
      // *1 is no wildcard: the run-time hands it over as typed.
      {"A doubles", Edition::kA, " *1 in.bmp out.bmp", 0, ProgressA(48), "", "out.bmp", Doubled(64, 48)},
      // Edition A takes its arguments as the C run-time splits them: quotation
      // marks group and go (edition B keeps them, see below).
      {"A on quoted names", Edition::kA, " /1 \"in.bmp\" \"out.bmp\"", 0, ProgressA(24), "", "out.bmp", Halved(64, 48)},
      {"A halves twice", Edition::kA, " /2 in.bmp out.bmp", 0, ProgressA(24) + ProgressA(12), "", "out.bmp",
       MakeBmp(16, 12, HalfOf(HalfOf(PatternPixel)))},
      // Without a console, the screen of editions B and C is standard error.
      {"B halves", Edition::kB, " /1 in.bmp out.bmp", 0, "", ScreenB(24), "out.bmp", Halved(64, 48)},
      {"B doubles", Edition::kB, " *1 in.bmp out.bmp", 0, "", ScreenB(48), "out.bmp", Doubled(64, 48)},
      {"C halves", Edition::kC, " /1 in.bmp out.bmp", 0, "", ScreenC(24), "out.bmp", Halved(64, 48)},
      {"C doubles", Edition::kC, " *1 in.bmp out.bmp", 0, "", ScreenC(48), "out.bmp", Doubled(64, 48)},
      // Editions B and C split the raw command tail themselves: runs of
      // blanks separate, and C drops the leading ones.
      {"B on a tail with runs of blanks", Edition::kB, "   /1   in.bmp   out.bmp  ", 0, "", ScreenB(24), "out.bmp",
       Halved(64, 48)},
      {"C on a tail with runs of blanks", Edition::kC, "   /1 in.bmp out.bmp", 0, "", ScreenC(24), "out.bmp",
       Halved(64, 48)},
      // The names take either separator.
      {"A through sub\\ and sub/", Edition::kA, " /1 sub\\in.bmp sub/out.bmp", 0, ProgressA(24), "", "sub/out.bmp",
       Halved(64, 48)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(64, 48));
    ASSERT_TRUE(::CreateDirectoryA((dir.path() + "\\sub").c_str(), nullptr));
    WriteFile(dir / "sub/in.bmp", MakeBmp(64, 48));
    // Names that a wildcard *1 would match.
    WriteFile(dir / "x1", "");
    WriteFile(dir / "y1", "");
    ProcessResult r = RunCommandLine(Program(c.edition), c.tail, dir.path());
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(ReadFile(dir / c.result_name) == c.result) << c.result_name << " differs";
    Absent(dir, "out.tmp");
    Absent(dir, "sub/out.tmp");
    EXPECT_TRUE(ReadFile(dir / "in.bmp") == MakeBmp(64, 48)) << "the source changed";
  }
}

struct Failure {
  const char* name;
  Edition edition;
  std::string tail;
  int status;
  std::string out;
};

TEST(WindowsPrograms, FailuresCarryTheirDosCodes) {
  const Failure cases[] = {
      {"B: a missing source", Edition::kB, " /2 missing.bmp out.bmp", 2, "Runtime error 002 at 0000:00C6.\r\n"},
      {"B: a missing directory", Edition::kB, " /2 nodir\\in.bmp out.bmp", 3, "Runtime error 003 at 0000:00C6.\r\n"},
      // A quotation mark is an ordinary character of edition B's tail, and no
      // file has it in its name: the file is missing, as on every host.
      {"B: a quoted name", Edition::kB, " /2 \"in.bmp\" out.bmp", 2, "Runtime error 002 at 0000:00C6.\r\n"},
      {"B: a read-only target", Edition::kB, " /2 in.bmp ro.bmp", 5, "Runtime error 005 at 0000:0233.\r\n"},
      // The file system ignores case: IN.BMP is the source itself.
      {"A: the source under another spelling", Edition::kA, " /2 in.bmp IN.BMP", 0, kUsageA},
      {"A: the source by another path", Edition::kA, " /2 in.bmp sub\\..\\.\\in.bmp", 0, kUsageA},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(8, 4));
    ASSERT_TRUE(::CreateDirectoryA((dir.path() + "\\sub").c_str(), nullptr));
    WriteFile(dir / "ro.bmp", "keep");
    ASSERT_TRUE(::SetFileAttributesA((dir.path() + "\\ro.bmp").c_str(), FILE_ATTRIBUTE_READONLY));
    ProcessResult r = RunCommandLine(Program(c.edition), c.tail, dir.path());
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_TRUE(ReadFile(dir / "in.bmp") == MakeBmp(8, 4)) << "the source changed";
    EXPECT_EQ(ReadFile(dir / "ro.bmp"), "keep");
    Absent(dir, "out.bmp");
  }
}

// Every file under a folder and its bytes, by the name Windows lists it under.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    files[name] = entry.is_directory() ? "(folder)" : ReadFile(entry.path().string());
  }
  return files;
}

// The short 8.3 alias that Windows gives an existing file or folder.
std::string ShortAlias(const std::string& folder, const std::string& name) {
  const std::wstring full = std::filesystem::path(folder + "\\" + name).wstring();
  wchar_t alias[MAX_PATH];
  const DWORD length = ::GetShortPathNameW(full.c_str(), alias, MAX_PATH);
  EXPECT_GT(length, 0u) << name;
  return std::filesystem::path(std::wstring(alias, length)).filename().string();
}

// Names that Windows takes for one file, whether or not it exists yet: a run
// whose target is its own temp name, or whose source is the temp file or the
// target, by any of these spellings, gets the usage screen and leaves every
// file as it was. {long} stands for the short alias of longername.tmp, {folder}
// for that of the folder longfolder.
TEST(WindowsPrograms, NamesWindowsOpensAsOneFileGetTheUsageScreen) {
  struct {
    const char* name;
    Edition edition;
    std::string tail;
  } cases[] = {
      {"A: a target whose temp name differs in case", Edition::kA, " /1 big.bmp half.TMP"},
      {"B: the same in capitals", Edition::kB, " /1 big.bmp HALF.TMP"},
      {"C: the same", Edition::kC, " /1 big.bmp half.TMP"},
      {"A: a trailing dot", Edition::kA, " /1 big.bmp half.tmp."},
      {"B: trailing dots", Edition::kB, " /1 big.bmp half.tmp.."},
      {"C: a trailing dot", Edition::kC, " /1 big.bmp half.tmp."},
      // Edition C's target is the rest of the line, blanks included.
      {"C: a trailing blank", Edition::kC, " /1 big.bmp half.tmp "},
      {"C: a trailing dot and blank", Edition::kC, " /1 big.bmp Half.Tmp. "},
      // The source is the temp file, by its short alias.
      {"A: the temp file by its short alias", Edition::kA, " /1 {long} longername.bmp"},
      {"B: the same", Edition::kB, " /1 {long} longername.bmp"},
      {"C: the same", Edition::kC, " /1 {long} longername.bmp"},
      // The target is the source, its folder by its short alias.
      {"A: a folder by its short alias", Edition::kA, " /1 longfolder\\in.bmp {folder}\\IN.BMP"},
      {"B: the same", Edition::kB, " /1 {folder}\\in.bmp longfolder/in.bmp"},
      {"C: the same", Edition::kC, " /1 longfolder\\in.bmp {folder}/in.bmp"},
      // A folder that does not exist, spelled two ways: x.tmp\..\x.tmp is x.tmp.
      {"A: through a folder and back", Edition::kA, " /1 big.bmp x.tmp\\..\\X.TMP"},
      {"C: the same", Edition::kC, " /1 big.bmp x.tmp/../x.tmp"},
      // A stream of the temp file goes with the file.
      {"A: a stream of the temp file", Edition::kA, " /1 big.bmp half.tmp:x"},
      {"B: its data stream by name", Edition::kB, " /1 big.bmp half.tmp::$DATA"},
      // A device, in any case, whatever its extension.
      {"A: a device", Edition::kA, " /1 big.bmp Nul.bmp"},
      {"C: another device", Edition::kC, " /1 big.bmp cOn.bmp"},
      // A path in the namespace that Windows takes as it stands.
      {"A: a \\\\?\\ path", Edition::kA, " /1 big.bmp \\\\?\\{dir}\\HALF.tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "big.bmp", MakeBmp(8, 4));
    WriteFile(dir / "longername.tmp", MakeBmp(8, 4));
    ASSERT_TRUE(::CreateDirectoryA((dir.path() + "\\longfolder").c_str(), nullptr));
    WriteFile(dir / "longfolder/in.bmp", MakeBmp(8, 4));
    std::string tail = c.tail;
    const std::string full = std::filesystem::absolute(dir.path()).string();
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{long}", ShortAlias(dir.path(), "longername.tmp")},
                                      {"{folder}", ShortAlias(dir.path(), "longfolder")},
                                      {"{dir}", full}}) {
      if (size_t at = tail.find(mark); at != std::string::npos) tail.replace(at, mark.size(), value);
    }
    const auto before = Contents(dir.path());
    ProcessResult r = RunCommandLine(BinaryPath(c.edition.program), tail, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    const std::string shown = ShownWithoutATerminal(c.edition, r);
    for (const std::string& line : UsageLines(c.edition)) {
      EXPECT_NE(shown.find(line), std::string::npos) << tail << " did not show: " << line << "\n" << shown;
    }
    EXPECT_EQ(Contents(dir.path()), before) << tail;
  }
}

// The README's batch file, at the command prompt, with an edition copied to
// the name it calls: cmd.exe hands *1 over unquoted and unexpanded.
TEST(WindowsPrograms, ABatchFileRunsAtTheCommandPromptAsOnDos) {
  struct {
    Edition edition;
    const char* line;
    std::string result;
  } cases[] = {
      {Edition::kB, "haldup /2 scan.bmp half.bmp", MakeBmp(16, 12, HalfOf(HalfOf(PatternPixel)))},  // the README's
      {Edition::kA, "haldup *1 scan.bmp half.bmp", Doubled(64, 48)},
  };
  wchar_t system[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
  const std::string cmd = std::filesystem::path(std::wstring(system, length) + L"\\cmd.exe").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    WriteFile(dir / "scan.bmp", MakeBmp(64, 48));
    WriteFile(dir / "x1", "");
    ASSERT_TRUE(::CopyFileA(Program(c.edition).c_str(), (dir.path() + "\\haldup.exe").c_str(), TRUE));
    WriteFile(dir / "run.bat", std::string("@echo off\r\n") + c.line + "\r\nif exist half.bmp echo halved\r\n");
    ProcessResult r = RunCommandLine(cmd, " /c run.bat", dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_NE(r.out.find("halved"), std::string::npos) << r.out;
    EXPECT_TRUE(ReadFile(dir / "half.bmp") == c.result) << "half.bmp differs";
  }
}

}  // namespace
}  // namespace haldup::testing
