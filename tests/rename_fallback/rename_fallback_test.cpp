// The host's rename on a file system without the no-replace flag (run with
// no_replace_flag.cpp preloaded): a hard link takes the new name, refusing one
// that exists, and the old name goes; a whole run of each edition ends as it
// does elsewhere.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <string>

#include "host/files.h"
#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"

namespace haldup::testing {
namespace {

class RenameFallback : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fallback is what runs here: the flag is refused.
    errno = 0;
    ASSERT_EQ(::renameat2(AT_FDCWD, "no-such-name", AT_FDCWD, "other-name", RENAME_NOREPLACE), -1);
    ASSERT_EQ(errno, EINVAL) << "no_replace_flag is not preloaded";
  }
  TempDir dir_;
  host::FileSystem& files_ = host::RealFileSystem();
};

TEST_F(RenameFallback, RenamesToAFreeNameOrRefusesAnExistingOneAndKeepsBoth) {
  struct Case {
    const char* what;
    bool target_exists;
    host::Failure error;
  } cases[] = {
      {"a free name", false, host::Failure::kNone},
      {"an existing name", true, host::Failure::kExists},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "from", "moved");
    if (c.target_exists) WriteFile(dir / "to", "kept");
    const host::Result r = files_.RenameNoReplace(dir / "from", dir / "to");
    EXPECT_EQ(r.error, c.error);
    if (c.error == host::Failure::kNone) {
      EXPECT_EQ(Listing(dir), (std::set<std::string>{"to"}));
      EXPECT_EQ(ReadFile(dir / "to"), "moved");
    } else {
      EXPECT_EQ(Listing(dir), (std::set<std::string>{"from", "to"}));
      EXPECT_EQ(ReadFile(dir / "from"), "moved");
      EXPECT_EQ(ReadFile(dir / "to"), "kept");
    }
  }
  EXPECT_EQ(files_.RenameNoReplace(dir_ / "missing", dir_ / "to").error, host::Failure::kNotFound);
}

// Two passes: the temp file is renamed to the target, the target of the first
// pass to the temp name on the way.
TEST_F(RenameFallback, EveryEditionLeavesItsResultUnderTheTargetNameAlone) {
  for (Edition edition : kEditions) {
    SCOPED_TRACE(edition.program);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(32, 8));
    ProcessResult r = RunProcess(BinaryPath(edition.program), {"/2", "in.bmp", "out.bmp"}, dir.path());
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bmp", "out.bmp"}));
    EXPECT_EQ(ParseBmp(ReadFile(dir / "out.bmp")).width, 8);
  }
}

}  // namespace
}  // namespace haldup::testing
