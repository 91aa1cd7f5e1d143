// Each edition in-process on the real files, with one of the calls that keep
// a run safe failing: the run lock cannot be had, the target's link cannot be
// followed, the name of a hard-linked temp file cannot be removed. A run goes
// on as it would without the call where nothing is at stake (a lock for a
// folder that does not exist), fails as a denied file operation does where a
// lock was due, reports what a failing file call reports where it does so,
// and never writes into a file that another name shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "edition_a/edition_a.h"
#include "edition_b/edition_b.h"
#include "edition_c/edition_c.h"
#include "host/files_wrapper.h"
#include "tests/support/bmp.h"
#include "tests/support/edition_runs.h"
#include "tests/support/fake_console.h"
#include "tests/support/process.h"

namespace haldup::testing {
namespace {

// The real files, with the three calls failing as told.
class SafeCallFaults final : public host::FileSystemWrapper {
 public:
  SafeCallFaults() : FileSystemWrapper(host::RealFileSystem()) {}

  host::Failure lock_error = host::Failure::kNone;
  host::Failure resolve_error = host::Failure::kNone;
  std::string remove_refused;  // a name whose removal fails with EACCES
  int locks = 0, unlocks = 0, fired = 0;

  host::Result LockRun(std::string_view source, std::string_view target, std::string_view temp) override {
    ++locks;
    if (lock_error != host::Failure::kNone) {
      ++fired;
      return host::Result{-1, lock_error};
    }
    return FileSystemWrapper::LockRun(source, target, temp);
  }
  host::Result Unlock(int64_t lock) override {
    ++unlocks;
    return FileSystemWrapper::Unlock(lock);
  }
  host::Result ResolveLink(std::string_view name, std::span<char> file) override {
    if (resolve_error != host::Failure::kNone) {
      ++fired;
      return host::Result{-1, resolve_error};
    }
    return FileSystemWrapper::ResolveLink(name, file);
  }
  host::Result Remove(std::string_view name) override {
    if (!remove_refused.empty() && name == remove_refused) {
      ++fired;
      return host::Result{-1, host::Failure::kAccessDenied};
    }
    return FileSystemWrapper::Remove(name);
  }
};

struct Left {
  int status;
  std::string shown;  // standard output and the screen
  std::string target;
};

Left RunIn(const EditionCase& edition, host::FileSystem& files, const TempDir& dir, const std::string& operation) {
  FakeConsole console;
  dos::Platform platform{files, console};
  const int status = edition.run(platform, {operation, dir / "in.bmp", dir / "out.bmp"});
  return Left{status, console.out + console.terminal, FileExists(dir / "out.bmp") ? ReadFile(dir / "out.bmp") : ""};
}

// The run of `operation` with `faulty` in `faulty_dir` beside the same run with
// `clean` in a folder of its own, each on MakeBmp(32, 8): the fault fires once
// and the faulty run shows and leaves what the clean one does.
void ExpectAsClean(const EditionCase& edition, SafeCallFaults& clean, SafeCallFaults& faulty,
                   const std::string& operation, const TempDir& faulty_dir, int fires = 1) {
  TempDir clean_dir;
  WriteFile(clean_dir / "in.bmp", MakeBmp(32, 8));
  WriteFile(faulty_dir / "in.bmp", MakeBmp(32, 8));
  const Left expected = RunIn(edition, clean, clean_dir, operation);
  const Left left = RunIn(edition, faulty, faulty_dir, operation);
  EXPECT_EQ(faulty.fired, fires);
  EXPECT_EQ(left.status, expected.status);
  EXPECT_EQ(left.shown, expected.shown);
  EXPECT_EQ(left.target, expected.target);
}

TEST(SafeFaults, ARunWhoseLockFailsForWantOfItsFolderGoesOnAsItWouldAlone) {
  for (const EditionCase& edition : kEditionRuns) {
    SCOPED_TRACE(edition.name);
    TempDir faulty_dir;
    SafeCallFaults clean, faulty;
    faulty.lock_error = host::Failure::kNotFound;
    ExpectAsClean(edition, clean, faulty, "/2", faulty_dir);
    EXPECT_EQ(clean.locks, 1);
    EXPECT_EQ(clean.unlocks, 1) << "the lock is let go when the run ends";
    EXPECT_FALSE(FileExists(faulty_dir / "out.tmp"));
  }
}

TEST(SafeFaults, ARunThatCanHaveNoLockWhereOneIsDueFailsAtItsFirstFileOperationAsDenied) {
  // No lock is never "no lock": every file operation of the run is denied,
  // and each edition reports the first one it checks.
  struct Case {
    const char* edition;
    int status;
    const char* shown;
  } cases[] = {
      {"A", 255, "Data error in source file"},
      {"B", 5, "Runtime error 005 at 0000:0044.\r\n"},
      {"C", 0, "Error 75  at pgm-ctr: 200 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    const EditionCase& edition = kEditionRuns[c.edition[0] - 'A'];
    TempDir dir;
    const std::string source = MakeBmp(32, 8);
    WriteFile(dir / "in.bmp", source);
    WriteFile(dir / "out.tmp", "a file the run would clear");
    SafeCallFaults faulty;
    faulty.lock_error = host::Failure::kAccessDenied;
    const Left left = RunIn(edition, faulty, dir, "/2");
    EXPECT_EQ(faulty.fired, 1);
    EXPECT_EQ(left.status, c.status);
    EXPECT_NE(left.shown.find(c.shown), std::string::npos) << left.shown;
    EXPECT_EQ(ReadFile(dir / "in.bmp"), source);
    EXPECT_EQ(ReadFile(dir / "out.tmp"), "a file the run would clear") << "no file is touched";
    EXPECT_FALSE(FileExists(dir / "out.bmp"));
  }
}

TEST(SafeFaults, ASourceAndATargetWhoseLinksCannotBeFollowedAreUsedAsTyped) {
  // A plain target: the run is the run it always was.
  for (const EditionCase& edition : kEditionRuns) {
    SCOPED_TRACE(edition.name);
    TempDir faulty_dir;
    SafeCallFaults clean, faulty;
    faulty.resolve_error = host::Failure::kDeviceFailure;
    ExpectAsClean(edition, clean, faulty, "/1", faulty_dir, /*fires=*/2);  // the source's and the target's
  }
}

TEST(SafeFaults, AHardLinkUnderTheTempNameThatCannotGoIsReportedAndNeverWritten) {
  // Removing the name fails: each edition reports it as the delete of clearing
  // (edition A goes on, and its result cannot take the temp name's place), and
  // the file that the other name shows keeps its bytes.
  struct Case {
    const char* edition;
    int status;
    const char* shown;
  } cases[] = {
      {"A", 255, "100% \r\n"},
      {"B", 5, "Runtime error 005 at 0000:0089.\r\n"},
      {"C", 0, "Error 75  at pgm-ctr: 260 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    const EditionCase& edition = kEditionRuns[c.edition[0] - 'A'];
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(32, 8));
    WriteFile(dir / "keep.txt", "precious");
    ASSERT_EQ(link((dir / "keep.txt").c_str(), (dir / "out.tmp").c_str()), 0);
    SafeCallFaults faulty;
    faulty.remove_refused = dir / "out.tmp";
    const Left left = RunIn(edition, faulty, dir, "/1");
    EXPECT_GE(faulty.fired, 1);
    EXPECT_EQ(left.status, c.status);
    EXPECT_NE(left.shown.find(c.shown), std::string::npos) << left.shown;
    EXPECT_EQ(ReadFile(dir / "keep.txt"), "precious");
    EXPECT_EQ(ReadFile(dir / "out.tmp"), "precious");
  }
}

}  // namespace
}  // namespace haldup::testing
