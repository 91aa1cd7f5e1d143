// Faults the sweep found in code that other folders own, as regular tests:
// each was disabled until its owner mended the code; the comment gives the
// reproduction and the sound behaviour.
#include <gtest/gtest.h>

#include "edition_c/edition_c.h"
#include "edition_c/runtime/runtime.h"
#include "tests/support/bmp.h"
#include "tests/support/fake_console.h"
#include "tests/support/fault_files.h"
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

}  // namespace
}  // namespace haldup::testing
