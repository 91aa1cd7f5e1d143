// The temp name, a rule all three editions share, as each real program meets
// it: where the image waits between passes, that an old file under the temp
// name is gone after a run, and which names the programs refuse before they
// touch a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/all_editions/temp_name_tables.h"
#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/temp_names.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

std::set<std::string> Names(const TempNameFolderCase& c, const std::string& file) {
  std::set<std::string> names{"in.bmp", file};
  if (!c.folder.empty()) names.insert(c.folder);
  return names;
}

TEST(AllEditions, TheResultGetsTheTargetNameAndAnOldTempFileIsGone) {
  for (Edition edition : kEditions) {
    for (const TempNameFolderCase& c : TempNameFolderTable()) {
      SCOPED_TRACE(std::string(edition.program) + " /2 in.bmp " + c.target);
      TempDir dir;
      PrepareTempNameCase(dir, c, 16, 8);
      ProcessResult r = RunProcess(BinaryPath(edition.program), {"/2", "in.bmp", c.target}, dir.path());
      EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
      EXPECT_EQ(Listing(dir), Names(c, c.target_file));
      Image(dir, c.target_file, 4, 2);
    }
  }
}

TEST(AllEditions, AFailingSecondPassLeavesTheFirstPassUnderTheTempName) {
  // 16 x 6 halves to 8 x 3, whose odd height the second pass refuses.
  for (Edition edition : kEditions) {
    for (const TempNameFolderCase& c : TempNameFolderTable()) {
      SCOPED_TRACE(std::string(edition.program) + " /2 in.bmp " + c.target);
      TempDir dir;
      PrepareTempNameCase(dir, c, 16, 6);
      ProcessResult r = RunProcess(BinaryPath(edition.program), {"/2", "in.bmp", c.target}, dir.path());
      EXPECT_EQ(r.exit_status, 0);
      const std::string message = (edition == Edition::kA ? "\r\n " : "") + kSizeText + "\r\n";
      EXPECT_TRUE(ShownWithoutATerminal(edition, r).ends_with(message)) << r.out << r.err;
      EXPECT_EQ(Listing(dir), Names(c, c.temp_file));
      Image(dir, c.temp_file, 8, 3);
    }
  }
}

// Names whose files coincide: the run would delete or empty a file it still
// needs, so each edition shows its usage screen and touches nothing. Each case
// runs beside a source in.bmp, a file x.tmp and a link link.bmp to in.bmp.
TEST(AllEditions, NamesThatMeetTheTempNameOrEachOtherAreRefused) {
  for (Edition edition : kEditions) {
    for (const TempNameCollision& c : TempNameCollisionTable()) {
      SCOPED_TRACE(std::string(edition.program) + ": " + c.what);
      TempDir dir;
      PrepareCollision(dir, true);
      const std::set<std::string> before = Listing(dir);
      ProcessResult r = RunProcess(BinaryPath(edition.program), {"/1", c.source, c.target}, dir.path());
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(ShownWithoutATerminal(edition, r), UsageText(edition));
      EXPECT_EQ(Listing(dir), before);
      EXPECT_EQ(ReadFile(dir / "in.bmp"), kCollisionSource);
      EXPECT_EQ(ReadFile(dir / "x.tmp"), kCollisionTemp);
    }
  }
}

}  // namespace
}  // namespace haldup::testing
