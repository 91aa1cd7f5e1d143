// The cases of the Linux end-to-end tables held between this build's programs
// and the DOS build's: each case runs on the Linux program (on a
// pseudo-terminal, its screen rendered by libvterm) and on the DOS program in
// DOSBox, on the same files, and the DOS run must leave what the Linux run
// left.
#pragma once

#include <string>
#include <vector>

#include "tests/dosbox_tables/dos_screen.h"
#include "tests/dosbox_tables/dosbox_session.h"
#include "tests/support/editions.h"
#include "tests/support/image_files.h"

namespace haldup::testing {

// One case of a table, as both builds run it.
struct SharedCase {
  std::string name;               // unique within its table
  Edition edition;                // A or B: the DOS build has no other yet
  std::vector<std::string> args;  // argv[1..]; DOS gets them as its tail, each after a blank
  DirStep setup;                  // the files the case starts with (none when empty)
  bool stdout_on_screen = false;  // standard output reaches the screen, else it is captured
};

// A case of a table that cannot hold on DOS, and why.
struct ExcludedCase {
  std::string name;
  std::string reason;
};

// A difference between the DOS program's screen and the Linux program's that
// is known and not yet mended: in the case's run from the start at
// kDosStarts[start], the cells whose attributes differ as `cells` says. It
// is shown, not failed, while it holds; once no cell differs so, its entry
// fails the test until it is removed.
struct OpenDifference {
  std::string name;
  size_t start;
  std::string finding;
  AttributeDifference cells;
  // Whether the screens may agree (a run that writes no text there): else
  // agreeing screens fail, so that a difference that has gone is removed.
  bool may_agree = false;
};

// The screens each DOS run starts on, the Linux run's screen rendered after
// the same start: light grey on black at the top; a blinking yellow on blue
// (bit 7 set) in the middle; yellow on blue on the bottom row, so that a line
// end scrolls; and the monochrome mode 7 at the top and, in reverse, on its
// bottom row.
inline const std::vector<DosScreenStart> kDosStarts = {
    {0x07, 0, false}, {0x9E, 12, false}, {0x1E, 24, false}, {0x07, 0, true}, {0x70, 24, true},
};

// Runs each case of `cases` that `excluded` does not name on this build's
// program and, all in one call of the DOSBox runner, on the DOS program from
// each start of kDosStarts; each DOS run must end normally with the Linux
// run's exit status, its standard output, its files (names compared as DOS
// compares them, without regard to case) and its screen: characters,
// attributes and cursor, but for the cells that `open` explains and, when
// standard output reaches the screen from a start on the last row in other
// colours than 07, the cells that DOSBox's scrolling leaves in 07 (its video
// BIOS blanks a row that DOS's console output scrolls in with 07, where a
// PC's BIOS takes the attribute at the cursor). Fails the
// test for an exclusion or an open difference that names no case,
// for a case that is not excluded whose set-up or names DOS cannot hold, and
// skips it when a DOS program is not built yet. Prints the table's counts.
void CompareWithDos(const std::string& table, const std::vector<SharedCase>& cases,
                    const std::vector<ExcludedCase>& excluded, const std::vector<OpenDifference>& open = {});

// Why the case's folder or its names cannot be had on DOS ("" when they
// can): a link, a FIFO or other special file, a read-only file (DOSBox
// ignores the attribute), a name beyond 8.3 or with a trailing dot, a tail
// longer than DOS's 126 bytes.
std::string WhyDosCannotHold(const TempDir& dir, const std::vector<std::string>& args);

}  // namespace haldup::testing
