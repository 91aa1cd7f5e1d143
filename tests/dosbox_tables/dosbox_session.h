// DOS programs run in DOSBox from a C++ test: the cases go to the DOS
// build's runner (tests/dosbox/dosbox_run.py) as JSON, all in one call, which
// runs them in one headless DOSBox session per machine, and their outcomes
// come back as plain files (its --raw).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace haldup::testing {

// How the text screen stands when a case starts: every cell a blank in
// `attribute`, the cursor at column 0 of `row` (0-based) of the 80 x 25
// screen; `monochrome` runs the case on a machine whose text screen is the
// monochrome mode 7 (DOSBox's `machine=hercules`).
struct DosScreenStart {
  uint8_t attribute = 0x07;
  int row = 0;
  bool monochrome = false;
};

// A fault that CASERUN's hook makes at the `nth` call (from 1) of INT 21h
// `function`: the DOS error `code`, the device error `code` (0..12) through
// the program's own INT 24h handler, or a write that stores half its count.
struct DosHookFault {
  enum class Kind { kError, kDevice, kShortWrite };
  int function = 0;
  int nth = 0;
  Kind kind = Kind::kError;
  int code = 0;
};

struct DosCase {
  std::string program;         // a program of the DOS build folder, "HALDUP-A.EXE"
  std::string tail;            // the command tail as DOS hands it over, its leading blank included
  std::string folder;          // a host folder: the case's files before the run, and after it
  bool capture_stdout = true;  // standard output redirected by `>`, else on the screen
  DosScreenStart screen;
};

// What CASERUN's hook does in a case besides running it.
struct DosCaseHook {
  std::optional<DosHookFault> fault;
  // CASERUN's log of the file calls and the screen's rows in a block of this
  // many KiB (0: none), with the bytes of each write when `log_bytes`
  // (tests/dosbox/programs/caserun.cpp).
  int log_kib = 0;
  bool log_bytes = false;
};

// The text screen when a case ended.
struct DosScreenDump {
  int mode = 0;
  int columns = 0, rows = 0;
  int cursor_row = 0, cursor_column = 0;
  std::string cells;  // character and attribute of each cell, row by row

  unsigned char Character(int row, int column) const {
    return static_cast<unsigned char>(cells[2 * static_cast<size_t>(row * columns + column)]);
  }
  uint8_t Attribute(int row, int column) const {
    return static_cast<uint8_t>(cells[2 * static_cast<size_t>(row * columns + column) + 1]);
  }
};

struct DosOutcome {
  bool ran = false;                // false: EXEC failed, or the session ended before the case (`note`)
  int status = -1;                 // the exit status, INT 21h 4Dh's AL
  int kind = -1;                   // DOS's kind of end, AH: 0 normal, 1 Ctrl-C, 2 critical error, 3 resident
  std::optional<std::string> out;  // standard output, when captured
  std::optional<DosScreenDump> screen;
  std::optional<std::string> log;  // CASERUN's log, when asked
  std::string note;

  bool ended_normally() const { return ran && kind == 0; }
};

// Runs `cases` with the programs of the DOS build folder `dos_build`; yields
// one outcome per case, in order. Each case's folder holds its files
// afterwards (under the names that the case gave them, new ones in lower
// case). Fails the test and yields no outcomes when the runner fails.
std::vector<DosOutcome> RunInDosBox(const std::string& dos_build, const std::vector<DosCase>& cases);
// The same with each case's hook (`hooks` as many as `cases`), and up to
// `sessions` DOSBox sessions at once, each with its share of the cases.
std::vector<DosOutcome> RunInDosBox(const std::string& dos_build, const std::vector<DosCase>& cases,
                                    const std::vector<DosCaseHook>& hooks, int sessions);

}  // namespace haldup::testing
