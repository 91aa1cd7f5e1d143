// The entry point: start-up checks and their messages, the failure report, the
// end of the run (files closed, colours reset, exit status 0) and the command
// tail.
#include "edition_c/runtime/runtime.h"
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_console.h"
#include "tests/support/fault_files.h"
#include "tests/support/process.h"
#include "tests/edition_c_runtime/text_of.h"
#include "tests/support/texts.h"

namespace haldup::c_runtime {
namespace {

using testing::ReadFile;
using testing::TempDir;

// The terminal output of a run is expected to begin with this sequence, white on black, and to end
// with kReset, even when a start-up check stops the run.
constexpr std::string_view kColours = "\x1b[37;40m";
constexpr std::string_view kReset = "\x1b[0m";

// Passes all the start-up checks, with exactly the memory needed and no byte to spare; one byte
// less is a failing case below.
MachineFacts GoodMachine() { return MachineFacts{3, MemoryNeeded(kLongestName), true}; }

// The test's program of the moment: RunProgram takes a plain function, which
// calls it.
std::function<void(Runtime&)> current_program;
void CurrentProgram(Runtime& rt) { current_program(rt); }

class RunProgramTest : public ::testing::Test {
 protected:
  // The result is the exit status. The console and the fault counters belong to the fixture, so a
  // second Run in the same test adds to what the first one left.
  int Run(const MachineFacts& facts, std::function<void(Runtime&)> program, std::string tail = "") {
    dos::Platform platform{faults_, console_};
    current_program = std::move(program);
    return RunProgram(platform, facts, std::move(tail), CurrentProgram);
  }

  testing::FakeConsole console_;
  testing::FaultFiles faults_{host::RealFileSystem()};
  TempDir dir_;
};

TEST_F(RunProgramTest, StartUpChecksInTheirOrder) {
  // Each case fails its own check and also the later ones, so the message shows which check comes
  // first. The first case fails all three and reports only the DOS version; the second is one byte
  // short; the third has just enough memory and fails only for the co-processor.
  struct Case {
    MachineFacts facts;
    std::string_view message;
  } cases[] = {
      {{1, 0, false}, "Requires DOS #2.XX/3.XX"},
      {{2, MemoryNeeded(kLongestName) - 1, false}, testing::kNoMemoryText},
      {{3, MemoryNeeded(kLongestName), false}, "Missing numeric co-processor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Without this the text of the previous case would still stand before the one compared.
    console_.terminal.clear();
    bool ran = false;
    EXPECT_EQ(Run(c.facts, [&](Runtime&) { ran = true; }), 0);
    EXPECT_FALSE(ran);
    EXPECT_EQ(console_.terminal, std::string(kColours) + std::string(c.message) + std::string(kReset))
        << "at the cursor, no line break before or after";
  }
  // The messages went to the terminal alone, with nothing on the other output.
  EXPECT_EQ(console_.out, "");
}

TEST_F(RunProgramTest, TheProgramRunsWithTheFloatingPointUnitSetUp) {
  // The floating-point state is spoiled on purpose, with rounding upward and a division flag
  // raised, so the checks inside the program pass only if the run resets both before calling it.
  std::fesetround(FE_UPWARD);
  std::feraiseexcept(FE_DIVBYZERO);
  bool ran = false;
  EXPECT_EQ(Run(GoodMachine(),
                [&](Runtime& rt) {
                  ran = true;
                  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
                  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
                  EXPECT_EQ(rt.space.live_bytes(), 0u);
                }),
            0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(console_.terminal, std::string(kColours) + std::string(kReset));
}

TEST_F(RunProgramTest, FailureReportAfterALineBreakThenTheEnd) {
  const std::string name = dir_ / "t.bmp";
  EXPECT_EQ(Run(GoodMachine(),
                [&](Runtime& rt) {
                  // Each operation has its own position, so the 567 in the report can only have
                  // come from the delete.
                  rt.files.BinaryOpen(name, 1, At{10});
                  rt.files.ByteWrite(1, "kept", At{11});
                  rt.console.TextWrite("50%");
                  rt.files.Delete(dir_ / "missing", At{567});
                  // The error ends the run: nothing after it is seen.
                  rt.files.ByteWrite(1, "more", At{12});
                  // Had the run gone on, the file would hold "keptmore", the terminal would show
                  // "after", and the last statement would raise an error of its own at 13.
                  rt.console.TextWrite("after");
                  rt.strings.Character(300, At{13});
                }),
            0);
  // Error 53: "Error", " 53 ", " at pgm-ctr:", " 567 ".
  EXPECT_EQ(console_.terminal,
            std::string(kColours) + "50%\r\nError 53  at pgm-ctr: 567 " + std::string(kReset));
  EXPECT_EQ(ReadFile(name), "kept");
  EXPECT_EQ(faults_.calls(testing::Op::kClose), 1) << "the open file was closed";
}

TEST_F(RunProgramTest, AFailureInColumnOneLeavesAnEmptyRowAbove) {
  Run(GoodMachine(), [](Runtime& rt) {
    // The line break puts the cursor in column one, yet the report still begins with its own,
    // which gives the two breaks in a row. The position is the largest unsigned 32-bit value and
    // must not be printed as -1.
    rt.console.TextWrite("row");
    rt.console.LineBreak();
    rt.strings.Character(300, At{4294967295u});
  });
  EXPECT_EQ(console_.terminal,
            std::string(kColours) + "row\r\n\r\nError 5  at pgm-ctr: 4294967295 " + std::string(kReset));
}

TEST_F(RunProgramTest, TheHostsLongestNameSizesTheFieldsOfTheNames) {
  // A host that takes names as long as this one and no longer, and needs
  // less memory for their fields.
  const std::string name = dir_ / "t.bmp";
  MachineFacts facts = GoodMachine();
  // Both facts change together: the memory offered is just enough for this shorter name, so a run
  // that still sized its fields for kLongestName would stop at the memory check.
  facts.longest_name = name.size();
  facts.memory_available = MemoryNeeded(facts.longest_name);
  ASSERT_LT(facts.memory_available, MemoryNeeded(kLongestName));
  Run(facts, [&](Runtime& rt) {
    rt.files.OutputOpen(name, 1, At{10});
    rt.files.Close(1, At{11});
    // One byte over the host's limit gives error 76, and the program ends there. The first name,
    // exactly at the limit, was opened and closed without an error.
    rt.files.OutputOpen(name + "x", 1, At{12});
  });
  EXPECT_EQ(console_.terminal,
            std::string(kColours) + "\r\nError 76  at pgm-ctr: 12 " + std::string(kReset));
  EXPECT_TRUE(testing::FileExists(name));
  EXPECT_FALSE(testing::FileExists(name + "x"));
}

TEST_F(RunProgramTest, TheCommandTailIsAStringOfTheProgram) {
  std::string seen;
  Run(GoodMachine(), [&](Runtime& rt) { seen = TextOf(rt.CommandTail(At{1})); }, "/2 a.bmp b.bmp ");
  EXPECT_EQ(seen, "/2 a.bmp b.bmp ");
  // A tail of 40000 bytes is too long for a string, but the error appears only when the program
  // asks for it, at 77, and not at start-up. The text is searched for because the terminal still
  // holds the output of the first run.
  Run(GoodMachine(), [&](Runtime& rt) { rt.CommandTail(At{77}); }, std::string(40000, 'x'));
  EXPECT_NE(console_.terminal.find("Error 15  at pgm-ctr: 77 "), std::string::npos);
}

TEST(CommandTail, ArgumentsJoinedByOneBlankWithLeadingBlanksRemoved) {
  // Only blanks are removed and only at the front: a leading tab, a trailing blank and blanks
  // inside an argument all stay. An empty first argument leaves just the joining blank before
  // "/2", which is then removed as a leading one.
  struct Case {
    std::vector<const char*> argv;
    std::string tail;
  } cases[] = {
      {{"haldup-c"}, ""},
      {{"haldup-c", "/2", "a.bmp", "b.bmp"}, "/2 a.bmp b.bmp"},
      {{"haldup-c", "/2  a.bmp b.bmp"}, "/2  a.bmp b.bmp"},
      {{"haldup-c", "  /2", "a.bmp "}, "/2 a.bmp "},
      {{"haldup-c", "", "/2"}, "/2"},
      {{"haldup-c", "\t/2"}, "\t/2"},
      {{"haldup-c", "   "}, ""},
  };
  for (const Case& c : cases) {
    // The program's own name, the first entry, is not part of the tail; with nothing after it the
    // tail is empty.
    const std::vector<std::string_view> args(c.argv.begin() + 1, c.argv.end());
    const auto tail = std::make_unique<host::CommandTail>(args);  // too large for a frame
    EXPECT_EQ(CommandTail(tail->view()), c.tail);
  }
}

}  // namespace
}  // namespace haldup::c_runtime
