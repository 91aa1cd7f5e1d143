// A host with no links, one user and one program at a time (DOS) answers the
// seam's parts for such things "not here" (tests/support/single_task_files.h):
// no identity of a file, a turn that holds nothing, no links, and `\` between
// folders. The DOS layer acts on those answers, and each edition's runs show,
// end and leave there what the same runs leave on the memory files, which
// answer every part.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dos/files.h"
#include "tests/support/bmp.h"
#include "tests/support/edition_runs.h"
#include "tests/support/fake_console.h"
#include "tests/support/memory_files.h"
#include "tests/support/single_task_files.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

using dos::DosError;

// The name with each `/` a `\`, as a DOS user types it.
std::string Backslashed(std::string name) {
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

struct DiskFixture {
  MemoryFiles disk;
  DiskFixture() {
    disk.AddDirectory("pics");
    disk.AddDirectory("A:/");
    disk.Put("pics/in.bmp", MakeBmp(64, 32));
    disk.Put("pics/other.bmp", MakeBmp(8, 8));
  }
};

// A missing name is a missing file where its folder exists and a missing path
// where it does not, the folder taken by the host's separators.
TEST(SingleTaskHost, AMissingNamesFolderIsTakenByTheHostsSeparators) {
  const struct {
    const char* name;
    DosError on_single_task;  // `\` and `/` separate folders
    DosError on_posix;        // `/` alone does
  } kCases[] = {
      {"pics\\none.bmp", DosError::kFileNotFound, DosError::kFileNotFound},
      {"nodir\\none.bmp", DosError::kPathNotFound, DosError::kFileNotFound},
      {"nodir/none.bmp", DosError::kPathNotFound, DosError::kPathNotFound},
      {"pics\\nodir/none.bmp", DosError::kPathNotFound, DosError::kPathNotFound},
      {"\\none.bmp", DosError::kFileNotFound, DosError::kFileNotFound},
      // The root of a drive keeps its separator.
      {"A:\\none.bmp", DosError::kFileNotFound, DosError::kFileNotFound},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    DiskFixture fixture;
    SingleTaskFiles single_task(fixture.disk);
    dos::Files on_single_task(single_task);
    dos::Files on_posix(fixture.disk);
    EXPECT_EQ(on_single_task.Open(c.name).error, c.on_single_task);
    EXPECT_EQ(on_single_task.Delete(c.name), c.on_single_task);
    EXPECT_EQ(on_single_task.Rename(c.name, "pics\\new.bmp"), c.on_single_task);
    EXPECT_EQ(on_posix.Open(c.name).error, c.on_posix);
  }
}

// With no identity, two names are one file when the host's names say so; no
// name is a link, every name is its own file, and a turn that holds nothing
// is a turn: the run's files are not refused.
TEST(SingleTaskHost, TheDosLayerTakesTheAnswersThatSayNotHere) {
  DiskFixture fixture;
  SingleTaskFiles host(fixture.disk);
  dos::Files files(host);
  const struct {
    const char* a;
    const char* b;
    bool same;
  } kNames[] = {
      {"pics\\in.bmp", "pics\\in.bmp", true},
      {"pics\\in.bmp", ".\\pics/in.bmp", true},
      {"pics\\missing.bmp", "./pics\\missing.bmp", true},
      {"pics\\in.bmp", "pics\\other.bmp", false},
      {"pics", "A:\\", false},  // two folders (the memory files give every folder one identity)
  };
  for (const auto& n : kNames) {
    SCOPED_TRACE(std::string(n.a) + " and " + n.b);
    EXPECT_EQ(files.SameFile(n.a, n.b), n.same);
  }
  EXPECT_FALSE(files.IsLink("pics\\in.bmp"));
  EXPECT_EQ(files.DeleteLink("pics\\in.bmp"), DosError::kFileNotFound);
  std::array<char, 64> room;
  EXPECT_EQ(files.FileOf("pics\\in.bmp", room), "pics\\in.bmp");

  const dos::NameLock lock = files.LockRun("pics\\in.bmp", "pics\\out.bmp", "pics\\out.tmp");
  EXPECT_GE(lock.handle, 0);
  EXPECT_FALSE(lock.interrupted);
  EXPECT_FALSE(files.refused());
  files.Unlock(lock.handle);
  EXPECT_EQ(host.unlocks, 1);
  const dos::Opened made = files.Create("pics\\out.tmp");
  EXPECT_EQ(made.error, DosError::kNone);
  files.Close(made.handle);
  EXPECT_TRUE(fixture.disk.Exists("pics/out.tmp"));
}

// Every file by name, each by its length and a hash of its bytes (a failure
// shows them short).
std::map<std::string, std::string> FilesLeft(const MemoryFiles& disk) {
  std::map<std::string, std::string> files;
  for (const auto& [name, bytes] : disk.Snapshot()) {
    files[name] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes));
  }
  return files;
}

// What one run left: its status, its console and every file by name.
struct RunLeft {
  int status;
  std::string out, err, terminal;
  std::map<std::string, std::string> files;
};

RunLeft RunOn(const EditionCase& edition, host::FileSystem& files, MemoryFiles& disk,
            const std::vector<std::string>& args) {
  FakeConsole console;
  dos::Platform platform{files, console};
  const int status = edition.run(platform, args);
  return RunLeft{status, console.out, console.err, console.terminal, FilesLeft(disk)};
}

TEST(SingleTaskHost, EachEditionsRunsLeaveWhatTheyLeaveOnAHostWithEveryPart) {
  enum class Ends { kRun, kUsage };
  const struct {
    const char* what;
    std::vector<std::string> args;  // folders separated by `/`; the single-task host gets `\`
    Ends ends;
    std::function<void(MemoryFiles&)> more = [](MemoryFiles&) {};
  } kRuns[] = {
      {"a halving in a folder", {"/2", "pics/in.bmp", "pics/out.bmp"}, Ends::kRun},
      {"a doubling out of it", {"*1", "pics/in.bmp", "out.bmp"}, Ends::kRun},
      {"three passes, the temp name's old file cleared", {"/3", "pics/in.bmp", "pics/out.bmp"}, Ends::kRun,
       [](MemoryFiles& disk) { disk.Put("pics/out.tmp", "stale"); }},
      {"the target replaced", {"/1", "pics/in.bmp", "pics/other.bmp"}, Ends::kRun},
      {"a missing source in a folder that exists", {"/1", "pics/none.bmp", "out.bmp"}, Ends::kRun},
      {"a missing source folder", {"/1", "nodir/in.bmp", "out.bmp"}, Ends::kRun},
      {"a target in a missing folder", {"/1", "pics/in.bmp", "nodir/out.bmp"}, Ends::kRun},
      {"a read-only target", {"/1", "pics/in.bmp", "pics/locked.bmp"}, Ends::kRun,
       [](MemoryFiles& disk) { disk.Put("pics/locked.bmp", "locked", /*writable=*/false); }},
      {"the target is the source", {"/1", "pics/in.bmp", "pics/in.bmp"}, Ends::kUsage},
      {"the target is the source by another spelling", {"/1", "pics/in.bmp", "./pics/in.bmp"}, Ends::kUsage},
      {"the source is the temp name's file", {"/1", "./pics/out.tmp", "pics/out.bmp"}, Ends::kUsage,
       [](MemoryFiles& disk) { disk.Put("pics/out.tmp", MakeBmp(8, 8)); }},
      {"the target is its own temp name", {"/1", "pics/in.bmp", "pics/x.tmp"}, Ends::kUsage},
  };
  for (const auto& r : kRuns) {
    for (const EditionCase& edition : kEditionRuns) {
      SCOPED_TRACE(std::string(1, edition.edition.letter) + ": " + r.what);
      DiskFixture everything;
      r.more(everything.disk);
      const std::map<std::string, std::string> before = FilesLeft(everything.disk);
      const RunLeft expected = RunOn(edition, everything.disk, everything.disk, r.args);

      DiskFixture single_task;
      r.more(single_task.disk);
      SingleTaskFiles host(single_task.disk);
      std::vector<std::string> typed = r.args;
      for (size_t i = 1; i < typed.size(); ++i) typed[i] = Backslashed(typed[i]);  // the names
      const RunLeft left = RunOn(edition, host, single_task.disk, typed);

      EXPECT_EQ(left.status, expected.status);
      EXPECT_EQ(left.out, expected.out);
      EXPECT_EQ(left.err, expected.err);
      EXPECT_EQ(left.terminal, expected.terminal);
      EXPECT_EQ(left.files, expected.files);
      EXPECT_EQ(host.unlocks, host.lock_runs) << "every turn is given back";
      // Both runs were refused, or neither was: a refused run touched no file,
      // showed the usage screen and took no turn.
      const std::string shown = left.out + left.terminal + left.err;
      if (r.ends == Ends::kUsage) {
        EXPECT_EQ(left.files, before);
        EXPECT_NE(shown.find(UsageLines(edition.edition)[1]), std::string::npos) << shown;
        EXPECT_EQ(host.lock_runs, 0);
      } else {
        EXPECT_EQ(shown.find(UsageLines(edition.edition)[1]), std::string::npos) << shown;
      }
    }
  }
}

}  // namespace
}  // namespace haldup::testing
