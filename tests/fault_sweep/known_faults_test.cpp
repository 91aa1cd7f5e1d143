// Faults the sweep found in code that other folders own, as regular tests:
// each was disabled until its owner mended the code; the comment gives the
// reproduction and the sound behaviour.
#include <gtest/gtest.h>

#include "edition_c/edition_c.h"
#include "edition_c/runtime/runtime.h"
#include "host/files_wrapper.h"
#include "tests/support/bmp.h"
#include "tests/support/edition_runs.h"
#include "tests/support/fake_console.h"
#include "tests/support/fault_files.h"
#include "tests/support/memory_files.h"
#include "tests/support/process.h"

namespace haldup::testing {
namespace {

// Edition C's binary open opened the file and, when the open reported the file
// missing, created it: a create that empties an existing file. The file layer
// has just seen the source (it looks at the name before opening), so an open
// that fails as "missing" (a name removed and made again in between, a file
// system that answers so) makes the run empty the user's source and then show
// the data-error message.
//   haldup-c /1 in.bmp out.bmp, with the first open failing with ENOENT:
//   in.bmp is left with 0 bytes.
// Sound, and now built: a binary open that never empties an existing file (open
// or create in one call, O_CREAT without O_TRUNC). The first open of either
// kind answers "missing" here; whichever the binary open makes, the source
// keeps its bytes.
TEST(KnownFaults, EditionCBinaryOpenNeverEmptiesAFileItHasJustSeen) {
  TempDir dir;
  const std::string source = MakeBmp(16, 4);
  WriteFile(dir / "in.bmp", source);
  FaultFiles faulty(host::RealFileSystem());
  faulty.Add({Op::kOpen, 1, Fault::kMissingFile});
  faulty.Add({Op::kOpenOrCreate, 1, Fault::kMissingFile});
  FakeConsole console;
  dos::Platform platform{faulty, console};
  const std::string in = dir / "in.bmp", out = dir / "out.bmp";
  const std::vector<std::string> args = {"/1", in, out};
  edition_c::Run(platform, args);
  EXPECT_EQ(faulty.fired(), 1);
  const std::string left = ReadFile(dir / "in.bmp");
  EXPECT_TRUE(left == source) << "in.bmp now holds " << left.size() << " bytes of " << source.size();
}

// Memory files on which, the moment the run lets go of its turn, the next run
// waiting for the same names takes it and writes its result to the target.
class NextRunAtRelease final : public host::FileSystemWrapper {
 public:
  NextRunAtRelease(host::FileSystem& files, MemoryFiles& disk) : FileSystemWrapper(files), disk_(disk) {}
  static constexpr std::string_view kNextResult = "the next run's result";

  host::Result Unlock(int64_t lock) override {
    host::Result r = FileSystemWrapper::Unlock(lock);
    const host::Result made = disk_.Create("out.bmp", host::NewFile::kResult);
    disk_.Write(static_cast<int>(made.count), kNextResult.data(), kNextResult.size());
    disk_.Close(static_cast<int>(made.count));
    return r;
  }

 private:
  MemoryFiles& disk_;
};

// A run of edition B or C that ends with its failure report lets go of its
// turn before the end of the program closes its files, and that closing writes
// out what the target still buffers and sets its length: into the file that
// the next run, which has the turn by then, has emptied and written.
//   haldup-b /1 in.bmp out.bmp with the source's close after the first header
//   block failing (EIO), while the target's header waits in its buffer: the
//   report, then a write of 1078 bytes at the start of out.bmp and its length
//   set, after the release.
// Sound, and now built: the turn lasts until the run's files are closed (the
// run lock closes what is still open before it lets go); what the next run
// writes stays as it wrote it.
TEST(KnownFaults, AFailingRunWritesNothingAfterItHasLetGoOfItsTurn) {
  for (Edition edition : {Edition::kB, Edition::kC}) {
    SCOPED_TRACE(edition.program);
    MemoryFiles disk;
    disk.Put("in.bmp", MakeBmp(16, 4));
    FaultFiles faulty(disk);
    faulty.Add({Op::kClose, 3, Fault::kGeneralFailure});
    NextRunAtRelease files(faulty, disk);
    FakeConsole console;
    dos::Platform platform{files, console};
    RunOf(edition).run(platform, {"/1", "in.bmp", "out.bmp"});
    EXPECT_EQ(faulty.fired(), 1);
    const std::string left = disk.Get("out.bmp");
    EXPECT_TRUE(left == NextRunAtRelease::kNextResult) << "out.bmp holds " << left.size() << " bytes";
  }
}

}  // namespace
}  // namespace haldup::testing
