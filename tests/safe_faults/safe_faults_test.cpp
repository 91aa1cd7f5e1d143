// Each edition in-process on the real files, with one of the calls that keep
// a run safe failing: the run lock cannot be had, the target's link cannot be
// followed, the name of a hard-linked temp file cannot be removed. A run goes
// on as it would without the call where nothing is at stake (a lock for a
// folder that does not exist), fails as a denied file operation does where a
// lock was due, reports what a failing file call reports where it does so,
// and never writes into a file that another name shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "edition_a/edition_a.h"
#include "edition_b/edition_b.h"
#include "edition_c/edition_c.h"
#include "tests/support/bmp.h"
#include "tests/support/edition_runs.h"
#include "tests/support/fake_console.h"
#include "tests/support/fault_files.h"
#include "tests/support/process.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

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
// `clean` in a folder of its own, each on MakeBmp(32, 8): the fault fires
// `fires` times and the faulty run shows and leaves what the clean one does.
void ExpectAsClean(const EditionCase& edition, FaultFiles& clean, FaultFiles& faulty, const std::string& operation,
                   const TempDir& faulty_dir, int fires = 1) {
  TempDir clean_dir;
  WriteFile(clean_dir / "in.bmp", MakeBmp(32, 8));
  WriteFile(faulty_dir / "in.bmp", MakeBmp(32, 8));
  const Left expected = RunIn(edition, clean, clean_dir, operation);
  const Left left = RunIn(edition, faulty, faulty_dir, operation);
  EXPECT_EQ(faulty.fired(), fires);
  EXPECT_EQ(left.status, expected.status);
  EXPECT_EQ(left.shown, expected.shown);
  EXPECT_EQ(left.target, expected.target);
}

TEST(SafeFaults, ARunWhoseLockFailsForWantOfItsFolderGoesOnAsItWouldAlone) {
  // The name missing, or a folder on its way.
  for (Fault fault : {Fault::kMissingFile, Fault::kMissingPath}) {
    for (const EditionCase& edition : kEditionRuns) {
      SCOPED_TRACE(edition.edition.program);
      SCOPED_TRACE(static_cast<int>(fault));
      TempDir faulty_dir;
      FaultFiles clean(host::RealFileSystem()), faulty(host::RealFileSystem());
      faulty.Add({Op::kLockRun, 1, fault});
      ExpectAsClean(edition, clean, faulty, "/2", faulty_dir);
      EXPECT_EQ(clean.calls(Op::kLockRun), 1);
      EXPECT_EQ(clean.calls(Op::kUnlock), 1) << "the lock is let go when the run ends";
      EXPECT_FALSE(FileExists(faulty_dir / "out.tmp"));
    }
  }
}

// The run of /2 beside a file under the temp name, its lock failing with
// `fault`: the lock fails once and the run touches no file.
Left RunWithoutItsTurn(const EditionCase& edition, Fault fault) {
  TempDir dir;
  const std::string source = MakeBmp(32, 8);
  WriteFile(dir / "in.bmp", source);
  WriteFile(dir / "out.tmp", "a file the run would clear");
  FaultFiles faulty(host::RealFileSystem());
  faulty.Add({Op::kLockRun, 1, fault});
  const Left left = RunIn(edition, faulty, dir, "/2");
  EXPECT_EQ(faulty.fired(), 1);
  EXPECT_EQ(ReadFile(dir / "in.bmp"), source);
  EXPECT_EQ(ReadFile(dir / "out.tmp"), "a file the run would clear") << "no file is touched";
  EXPECT_FALSE(FileExists(dir / "out.bmp"));
  return left;
}

TEST(SafeFaults, ARunThatCanHaveNoLockWhereOneIsDueFailsAtItsFirstFileOperationAsDenied) {
  // No lock is never "no lock": every file operation of the run is denied,
  // and each edition reports the first one it checks.
  struct Case {
    Edition edition;
    int status;
    std::string shown;
  } cases[] = {
      {Edition::kA, 255, kDataErrorText},
      {Edition::kB, 5, "Runtime error 005 at 0000:0044.\r\n"},
      {Edition::kC, 0, "Error 75  at pgm-ctr: 200 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition.program);
    const Left left = RunWithoutItsTurn(RunOf(c.edition), Fault::kAccessDenied);
    EXPECT_EQ(left.status, c.status);
    EXPECT_NE(left.shown.find(c.shown), std::string::npos) << left.shown;
  }
}

// Found by the fault sweep in the DOS layer: a lock that the host cannot give
// for another reason than access denied (on Windows, a mutex that cannot be
// made or waited for: another object of its name, no memory) was taken for a
// lock that is not due, and the run went on without its turn, in a folder
// where another run may be writing the same files.
//   haldup-a /2 in.bmp out.bmp, with the lock failing as a device failure:
//   out.tmp was cleared and out.bmp written as by a run that has its turn.
// Sound, and now built: only a lock that finds no folder to lock lets the run
// go on; any other failure is a turn that cannot be had, and the run is the
// one above.
TEST(SafeFaults, ALockThatFailsOtherwiseIsNoLockEither) {
  for (const EditionCase& edition : kEditionRuns) {
    SCOPED_TRACE(edition.edition.program);
    const Left refused = RunWithoutItsTurn(edition, Fault::kAccessDenied);
    for (Fault fault : {Fault::kGeneralFailure, Fault::kNotReady, Fault::kUnsupported, Fault::kNameTooLong}) {
      SCOPED_TRACE(static_cast<int>(fault));
      const Left left = RunWithoutItsTurn(edition, fault);
      EXPECT_EQ(left.status, refused.status);
      EXPECT_EQ(left.shown, refused.shown);
    }
  }
}

TEST(SafeFaults, ASourceAndATargetWhoseLinksCannotBeFollowedAreUsedAsTyped) {
  // A plain target: the run is the run it always was.
  for (const EditionCase& edition : kEditionRuns) {
    SCOPED_TRACE(edition.edition.program);
    TempDir faulty_dir;
    FaultFiles clean(host::RealFileSystem()), faulty(host::RealFileSystem());
    faulty.Add({Op::kResolveLink, 1, Fault::kGeneralFailure, /*persistent=*/true});
    ExpectAsClean(edition, clean, faulty, "/1", faulty_dir, /*fires=*/2);  // the source's and the target's
  }
}

TEST(SafeFaults, AHardLinkUnderTheTempNameThatCannotGoIsReportedAndNeverWritten) {
  // Removing the name fails: each edition reports it as the delete of clearing
  // (edition A goes on, and its result cannot take the temp name's place), and
  // the file that the other name shows keeps its bytes.
  struct Case {
    Edition edition;
    int status;
    const char* shown;
  } cases[] = {
      {Edition::kA, 255, "100% \r\n"},
      {Edition::kB, 5, "Runtime error 005 at 0000:0089.\r\n"},
      {Edition::kC, 0, "Error 75  at pgm-ctr: 260 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition.program);
    const EditionCase& edition = RunOf(c.edition);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(32, 8));
    WriteFile(dir / "keep.txt", "precious");
    ASSERT_EQ(link((dir / "keep.txt").c_str(), (dir / "out.tmp").c_str()), 0);
    // Every removal of the run is one of the temp name's.
    FaultFiles faulty(host::RealFileSystem());
    faulty.Add({Op::kRemove, 1, Fault::kAccessDenied, /*persistent=*/true});
    const Left left = RunIn(edition, faulty, dir, "/1");
    EXPECT_GE(faulty.fired(), 1);
    EXPECT_EQ(left.status, c.status);
    EXPECT_NE(left.shown.find(c.shown), std::string::npos) << left.shown;
    EXPECT_EQ(ReadFile(dir / "keep.txt"), "precious");
    EXPECT_EQ(ReadFile(dir / "out.tmp"), "precious");
  }
}

}  // namespace
}  // namespace haldup::testing
