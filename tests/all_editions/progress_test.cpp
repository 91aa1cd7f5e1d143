// The progress line of each edition as a run without a terminal leaves it:
// edition A's texts on standard output, B's and C's screen on standard error.
// Short passes are written out by hand; the long one comes from the oracle.
#include <gtest/gtest.h>

#include <string>

#include "tests/all_editions/progress_tables.h"
#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/process.h"
#include "tests/support/progress.h"

namespace haldup::testing {
namespace {

TEST(AllEditions, EachRoundsItsProgressByItsOwnRule) {
  for (const ProgressCase& c : ProgressTable()) {
    SCOPED_TRACE(std::string(c.edition.program) + " " + c.op + " on " + std::to_string(c.h) + " rows");
    TempDir dir;
    WriteFile(dir / "in.bmp", ProgressSource(c.w, c.h));
    ProcessResult r = RunProcess(BinaryPath(c.edition.program), {c.op, "in.bmp", "out.bmp"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(ShownWithoutATerminal(c.edition, r), c.shown);
  }
}

}  // namespace
}  // namespace haldup::testing
