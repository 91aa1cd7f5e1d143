// A standard output whose reader has gone (a pipe into a program that has
// ended, as `haldup-a ... | head -c0` leaves it): each write there fails, and
// the run goes on as if the text had been read, its result and exit status as
// ever; no edition is ended by SIGPIPE.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"

extern char** environ;

namespace haldup::testing {
namespace {

// Runs `program` in `cwd` with standard output a pipe whose read end is
// closed before the program starts, standard input and error /dev/null, the
// default handling of every signal and no controlling terminal; yields the
// exit code, or 128 + the signal that ended it.
int RunWithOutputGone(const std::string& program, const std::vector<std::string>& args, const std::string& cwd) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  ::close(pipe_ends[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(pipe_ends[1]);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(AllEditions, AStandardOutputWhoseReaderHasGoneChangesNothing) {
  struct Case {
    const char* what;
    Edition edition;
    std::vector<std::string> args;
    int status;
    std::set<std::string> files;  // what the folder holds after the run
  } cases[] = {
      // Edition A's progress text goes to standard output: every write fails.
      {"A halves twice", Edition::kA, {"/2", "in.bmp", "out.bmp"}, 0, {"in.bmp", "out.bmp"}},
      {"A's usage screen", Edition::kA, {"/2", "in.bmp"}, 0, {"in.bmp"}},
      {"B halves twice", Edition::kB, {"/2", "in.bmp", "out.bmp"}, 0, {"in.bmp", "out.bmp"}},
      // Edition B's failure report goes to standard output; the status stays.
      {"B's failure report", Edition::kB, {"/1", "missing.bmp", "out.bmp"}, 2, {"in.bmp"}},
      {"C halves twice", Edition::kC, {"/2", "in.bmp", "out.bmp"}, 0, {"in.bmp", "out.bmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(64, 32));
    EXPECT_EQ(RunWithOutputGone(BinaryPath(c.edition.program), c.args, dir.path()), c.status);
    EXPECT_EQ(Listing(dir), c.files);
    if (c.files.count("out.bmp")) {
      EXPECT_TRUE(ReadFile(dir / "out.bmp") == BmpHeader(16, 8) + HalvedPixels(HalvedPixels(Pixels(MakeBmp(64, 32)), 64, 32), 32, 16));
    }
  }
}

}  // namespace
}  // namespace haldup::testing
