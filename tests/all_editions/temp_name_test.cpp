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

#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/temp_names.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

// A case of the rule's table as the programs meet it in a folder: the folder
// of its target made first, and its names as the folder lists them.
struct TempCase {
  std::string target;       // as typed
  std::string folder;       // the target's folder, or ""
  std::string target_file;  // the target's file as the folder lists it
  std::string temp_file;    // the temp name's file as the folder lists it
};

std::string Listed(std::string name) { return name.starts_with("./") ? name.substr(2) : name; }

// Every case of the table that a command line gives (a target name that is
// not empty).
std::vector<TempCase> TempCases() {
  std::vector<TempCase> cases;
  for (const TempNameCase& c : kTempNames) {
    const std::string target = c.target;
    if (target.empty()) continue;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash);
    cases.push_back({target, folder == "." ? "" : folder, Listed(target), Listed(c.temp)});
  }
  return cases;
}

std::set<std::string> Names(const TempCase& c, const std::string& file) {
  std::set<std::string> names{"in.bmp", file};
  if (!c.folder.empty()) names.insert(c.folder);
  return names;
}

void Prepare(const TempDir& dir, const TempCase& c, int32_t w, int32_t h) {
  if (!c.folder.empty()) {
    ASSERT_EQ(mkdir((dir / c.folder).c_str(), 0777), 0);
  }
  WriteFile(dir / "in.bmp", MakeBmp(w, h));
  WriteFile(dir / c.temp_file, "an old file under the temp name");
}

TEST(AllEditions, TheResultGetsTheTargetNameAndAnOldTempFileIsGone) {
  for (Edition edition : kEditions) {
    for (const TempCase& c : TempCases()) {
      SCOPED_TRACE(std::string(edition.program) + " /2 in.bmp " + c.target);
      TempDir dir;
      Prepare(dir, c, 16, 8);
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
    for (const TempCase& c : TempCases()) {
      SCOPED_TRACE(std::string(edition.program) + " /2 in.bmp " + c.target);
      TempDir dir;
      Prepare(dir, c, 16, 6);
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
  struct Collision {
    const char* what;
    std::string source, target;
  } cases[] = {
      {"the target is the source", "in.bmp", "in.bmp"},
      {"the target is the source by another name", "in.bmp", "./in.bmp"},
      {"the target is a link to the source", "in.bmp", "link.bmp"},
      {"the source is the temp file", "x.tmp", "x.bmp"},
      {"the source is the temp file by another name", "./x.tmp", "x.bmp"},
      {"the target is its own temp name", "in.bmp", "x.tmp"},
      {"the target is the temp name of a name without a stem", "in.bmp", ".tmp"},
  };
  for (Edition edition : kEditions) {
    for (const Collision& c : cases) {
      SCOPED_TRACE(std::string(edition.program) + ": " + c.what);
      TempDir dir;
      const std::string source = MakeBmp(16, 8);
      const std::string temp = MakeBmp(8, 8);
      WriteFile(dir / "in.bmp", source);
      WriteFile(dir / "x.tmp", temp);
      std::filesystem::create_symlink("in.bmp", dir / "link.bmp");
      const std::set<std::string> before = Listing(dir);
      ProcessResult r = RunProcess(BinaryPath(edition.program), {"/1", c.source, c.target}, dir.path());
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(ShownWithoutATerminal(edition, r), UsageText(edition));
      EXPECT_EQ(Listing(dir), before);
      EXPECT_EQ(ReadFile(dir / "in.bmp"), source);
      EXPECT_EQ(ReadFile(dir / "x.tmp"), temp);
    }
  }
}

}  // namespace
}  // namespace haldup::testing
