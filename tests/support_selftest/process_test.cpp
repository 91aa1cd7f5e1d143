// The child-process runner: what it captures, how it reports the end of a
// child, and the isolation it promises (no terminal, stdin empty, cwd).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "tests/support/editions.h"
#include "tests/support/process.h"

namespace haldup::testing {
namespace {

ProcessResult Sh(const std::string& script, const std::string& cwd = "") {
  return RunProcess("/bin/sh", {"-c", script}, cwd);
}

TEST(RunProcess, KeepsStdoutAndStderrApartByteForByte) {
  ProcessResult r = Sh("printf 'a\\r\\nb\\0c'; printf 'E\\n' >&2; printf d");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, std::string("a\r\nb\0cd", 7));
  EXPECT_EQ(r.err, "E\n");
}

TEST(RunProcess, ReportsExitCodesAndSignalsAs128Plus) {
  struct Case {
    const char* script;
    int status;
  } cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -TERM $$", 128 + 15},
               {"kill -KILL $$", 128 + 9}};
  for (const Case& c : cases) EXPECT_EQ(Sh(c.script).exit_status, c.status) << c.script;
}

TEST(RunProcess, DrainsLargeOutputOnBothStreams) {
  // Far more than a pipe holds, on stderr first, so a runner that read the
  // streams one after the other would deadlock.
  ProcessResult r = Sh("head -c 3000000 /dev/zero >&2; head -c 5000000 /dev/zero");
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err.size(), 3000000u);
  EXPECT_EQ(r.out.size(), 5000000u);
}

TEST(RunProcess, RunsWithoutTerminalWithEmptyStdinInTheGivenDirectory) {
  TempDir dir;
  ProcessResult r = Sh("if (exec 3<>/dev/tty) 2>/dev/null; then echo tty; else echo none; fi; cat; pwd -P",
                       dir.path());
  EXPECT_EQ(r.exit_status, 0);
  char resolved[4096];
  ASSERT_NE(realpath(dir.path().c_str(), resolved), nullptr);
  EXPECT_EQ(r.out, "none\n" + std::string(resolved) + "\n");
}

TEST(RunProcess, TakesARelativeProgramFromTheTestsDirectory) {
  TempDir dir;
  std::string relative = std::filesystem::relative("/bin/echo").string();
  ASSERT_NE(relative.front(), '/');
  // The child starts deeper than the test stands, so the same relative path
  // taken from the child's directory names nothing.
  std::filesystem::path deep = dir.path();
  for (const auto& part : std::filesystem::current_path()) deep /= part.empty() ? "x" : "d";
  std::filesystem::create_directories(deep);
  ProcessResult r = RunProcess(relative, {"hi"}, deep.string());
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, "hi\n");
}

TEST(RunProcess, GivesTheChildDefaultSignalHandling) {
  // An ignored SIGPIPE would survive exec; the child must die of the signal.
  signal(SIGPIPE, SIG_IGN);
  ProcessResult r = Sh("trap - PIPE; kill -PIPE $$");
  signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(r.exit_status, 128 + SIGPIPE);
}

TEST(RunProcess, KillsAndFailsOnTimeout) {
  ProcessResult r;
  EXPECT_NONFATAL_FAILURE(r = RunProcess("/bin/sleep", {"30"}, "", 200), "timed out after 200 ms");
  EXPECT_EQ(r.exit_status, 128 + 9);
}

TEST(RunProcess, FailsWhenTheProgramCannotStart) {
  TempDir dir;
  ProcessResult r;
  EXPECT_NONFATAL_FAILURE(r = RunProcess(dir / "missing", {}, ""), "No such file");
  EXPECT_EQ(r.exit_status, 127);
}

TEST(TempDir, StartsEmptyAndRemovesEverythingIncludingReadOnlyParts) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    EXPECT_EQ(Sh("ls -A", path).out, "");
    ASSERT_EQ(Sh("mkdir sub && echo x > sub/f && chmod 0444 sub/f && chmod 0555 sub", path).exit_status, 0);
    ASSERT_TRUE(WriteFile(dir / "g", "bytes"));
    EXPECT_EQ(ReadFile(dir / "g"), "bytes");
  }
  EXPECT_FALSE(FileExists(path));
}

TEST(FileHelpers, RoundTripBinaryBytesAndSeeDanglingLinks) {
  TempDir dir;
  std::string bytes("\0\r\n\xff", 4);
  ASSERT_TRUE(WriteFile(dir / "b", bytes));
  EXPECT_EQ(ReadFile(dir / "b"), bytes);
  ASSERT_TRUE(WriteFile(dir / "b", "z"));
  EXPECT_EQ(ReadFile(dir / "b"), "z");
  EXPECT_FALSE(FileExists(dir / "none"));
  ASSERT_EQ(Sh("ln -s nowhere link", dir.path()).exit_status, 0);
  EXPECT_TRUE(FileExists(dir / "link"));
  EXPECT_NONFATAL_FAILURE(ReadFile(dir / "none"), "cannot read");
}

TEST(BinaryPath, NamesADeliverableInTheBuildFolder) {
  EXPECT_TRUE(FileExists(BinaryPath(Edition::kA.program)));
  EXPECT_EQ(BinaryPath(Edition::kA.program).front(), '/');
}

}  // namespace
}  // namespace haldup::testing
