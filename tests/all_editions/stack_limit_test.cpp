// The programs under a stack limit (ulimit -s): over a range that runs from
// about the least a process needs to start to well past each edition's stated
// need, every run either completes with its image or shows the memory text and
// touches no file; none is killed by the system. The smallest limit under
// which a run went through in every try here is the need that each edition
// states (job/run.h, edition_c/runtime/startup.h).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/sanitizers.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

ProcessResult RunWithStack(int kib, Edition edition, const std::vector<std::string>& args,
                           const std::string& cwd) {
  std::vector<std::string> all = {"stack=" + std::to_string(kib * 1024), "--", BinaryPath(edition.program)};
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess(HALDUP_LIMITED_EXEC, all, cwd);
}

TEST(StackLimit, EveryRunCompletesOrShowsTheMemoryTextAndTouchesNoFile) {
#ifdef HALDUP_SANITIZED_PROGRAMS
  GTEST_SKIP() << "the programs are built with AddressSanitizer, whose frames are not the program's";
#endif
  // Below about 20 KiB the process itself may not start (the loader and the
  // C library's start run out), whatever the program.
  constexpr int kLeast = 20, kMost = 96, kStep = 4, kTries = 3;
  struct Case {
    Edition edition;
    int status;
    std::string out;
    std::string err;
    int always_completes_from;  // KiB: the stated need plus the margin
  } cases[] = {
      {Edition::kA, 8, kNoMemoryText + "\r\n", "", 32},
      {Edition::kB, 8, "", kNoMemoryText + "\r\n", 32},
      {Edition::kC, 0, "", kNoMemoryText, 44},
  };
  const std::string source = MakeBmp(64, 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition.program);
    TempDir alone;
    WriteFile(alone / "in.bmp", source);
    ASSERT_EQ(RunProcess(BinaryPath(c.edition.program), {"/2", "in.bmp", "out.bmp"}, alone.path()).exit_status, 0);
    const std::string result = ReadFile(alone / "out.bmp");
    for (int kib = kLeast; kib <= kMost; kib += kStep) {
      for (int attempt = 0; attempt < kTries; ++attempt) {
        SCOPED_TRACE("ulimit -s " + std::to_string(kib));
        TempDir dir;
        WriteFile(dir / "in.bmp", source);
        ProcessResult r = RunWithStack(kib, c.edition, {"/2", "in.bmp", "out.bmp"}, dir.path());
        EXPECT_LT(r.exit_status, 128) << "killed by signal " << r.exit_status - 128;
        if (r.out == c.out && r.err == c.err) {
          EXPECT_EQ(r.exit_status, c.status);
          EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bmp"})) << "a refused run touched a file";
          EXPECT_LT(kib, c.always_completes_from) << "refused above the stated need";
        } else {
          EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
          EXPECT_EQ(ReadFile(dir / "out.bmp"), result);
        }
      }
    }
  }
}

}  // namespace
}  // namespace haldup::testing
