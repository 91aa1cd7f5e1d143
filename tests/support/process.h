// Running a program as a child process and capturing all it leaves behind, plus
// the small file helpers that end-to-end tests build their fixtures with.
#pragma once

#include <string>
#include <vector>

namespace haldup::testing {

struct ProcessResult {
  int exit_status = -1;  // the exit code, or 128 + signal number when killed by a signal
  std::string out;       // bytes written to fd 1
  std::string err;       // bytes written to fd 2
};

// Runs `program` (a path, a relative one from the test's working directory;
// no search of PATH, no shell) with `args` as
// argv[1..] in directory `cwd` (the test's own when empty), stdin from
// /dev/null, stdout and stderr captured, in a new session with no controlling
// terminal (setsid), so that /dev/tty cannot be opened. The child gets the
// default signal handling whatever the test run ignores.
// Fails the test (ADD_FAILURE) when the program cannot be started (then
// exit_status is 127) and, after `timeout_ms`, kills the child's process group
// and fails the test (then exit_status is 128 + SIGKILL).
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, int timeout_ms = 120000);

// Absolute path of a deliverable in the build folder: BinaryPath("haldup-a"),
// or in the folder that HALDUP_TEST_PROGRAMS names (child_process.h).
std::string BinaryPath(const std::string& name);

// The words that start a deliverable from a shell or another program: its
// path, after the emulator's words in a cross build (run under qemu-user).
std::vector<std::string> ProgramCommand(const std::string& name);

// A fresh empty temporary directory, removed with all its contents (read-only
// files and directories included) when the object dies: under TMPDIR (/tmp
// when unset), or under `base`.
class TempDir {
 public:
  TempDir();
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The bytes of a file; fails the test and yields "" when it cannot be read.
std::string ReadFile(const std::string& path);
// Creates or replaces a file holding exactly `bytes`; fails the test and yields
// false when it cannot.
bool WriteFile(const std::string& path, const std::string& bytes);
// Whether anything bears the name `path`: a file, a directory, or a link
// (even one whose target is missing).
bool FileExists(const std::string& path);

}  // namespace haldup::testing
