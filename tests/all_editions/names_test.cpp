// What every edition does with names that are not plain files: a symbolic
// link under the temp name, and a named pipe as the source or the target.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/process.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

TEST(AllEditions, ALinkUnderTheTempNameGoesAndTheFileItPointsToStays) {
  for (Edition edition : kEditions) {
    SCOPED_TRACE(edition.program);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(16, 4));
    WriteFile(dir / "keep.txt", "precious");
    ASSERT_EQ(symlink("keep.txt", (dir / "out.tmp").c_str()), 0);
    ProcessResult r = RunProcess(BinaryPath(edition.program), {"/1", "in.bmp", "out.bmp"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dir / "keep.txt"), "precious");
    EXPECT_FALSE(FileExists(dir / "out.tmp"));
    EXPECT_EQ(ParseBmp(ReadFile(dir / "out.bmp")).width, 8);
  }
}

TEST(AllEditions, ANamedPipeIsNoFileToReadOrWrite) {
  // Holding both ends of a pipe, a run would wait for ever once it is full:
  // each edition refuses it in its own way and ends at once.
  struct Case {
    Edition edition;
    bool pipe_is_source;
    int status;
    std::optional<std::string> out;  // not compared when missing
    std::string err;                 // without a terminal the screen is standard error
  } cases[] = {
      {Edition::kA, true, 0, MessageLineOfA(kDataErrorText), ""},
      {Edition::kB, true, 5, "Runtime error 005 at 0000:00C6.\r\n", ""},
      {Edition::kC, true, 0, "", "\r\n\r\nError 75  at pgm-ctr: 300 "},
      {Edition::kA, false, 255, std::nullopt, ""},
      {Edition::kB, false, 5, "Runtime error 005 at 0000:0233.\r\n", ""},
      {Edition::kC, false, 0, "", "\r\n\r\nError 75  at pgm-ctr: 200 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edition.program) + (c.pipe_is_source ? " source" : " target"));
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(64, 64));
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0666), 0);
    std::vector<std::string> args = c.pipe_is_source ? std::vector<std::string>{"/1", "pipe", "out.bmp"}
                                                     : std::vector<std::string>{"/1", "in.bmp", "pipe"};
    ProcessResult r = RunProcess(BinaryPath(c.edition.program), args, dir.path(), 10000);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (c.out) {
      EXPECT_EQ(r.out, *c.out);
    }
    struct stat st {};
    ASSERT_EQ(lstat((dir / "pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe lost its name";
  }
}

}  // namespace
}  // namespace haldup::testing
