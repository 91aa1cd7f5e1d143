// The common machinery of RunProcess and RunInTerminal: starting a program in a
// new session and watching its output streams and its exit under a deadline.
// Internal to the test support library; tests use process.h and terminal.h.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace haldup::testing::internal {

// The folder of the programs the tests run: the build's own, or the one that
// the environment's HALDUP_TEST_PROGRAMS names (another build's, such as a
// cross build's).
std::string ProgramsFolder();

// The words that come before `program` to start it: for a program of that
// folder the emulator's (HALDUP_TEST_EMULATOR, words separated by '|', or a
// cross build's own), else none.
std::vector<std::string> EmulatorWords(const std::string& program);

// Everything the child needs, prepared before fork so that the child only
// makes async-signal-safe calls between fork and exec.
class ExecPlan {
 public:
  // The child's environment is the test's, with each "NAME=value" of
  // `overrides` replacing or adding that variable.
  ExecPlan(const std::string& program, const std::vector<std::string>& args,
           const std::string& cwd, const std::vector<std::string>& overrides = {});
  ExecPlan(const ExecPlan&) = delete;
  ExecPlan& operator=(const ExecPlan&) = delete;

  // In the child, after the descriptors 0, 1, 2 are in place: closes every
  // other descriptor except `report_fd`, restores the default signal handling
  // and an empty signal mask (a test run may have SIGINT or SIGPIPE ignored,
  // which exec would pass on), changes to the working directory and executes
  // the program. On failure it writes errno to `report_fd` and exits with 127.
  [[noreturn]] void ExecInChild(int report_fd) const;

  const std::string& program() const { return program_; }

 private:
  std::string program_;
  std::string cwd_;
  unsigned last_fd_ = ~0U;  // the highest descriptor the child closes
  std::vector<std::string> strings_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// A pipe whose two ends are close-on-exec. Fails the test when it cannot be made.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
};
Pipe MakePipe();

// One output stream of the child: its bytes are appended to `sink`.
struct Stream {
  int fd;
  std::string* sink;
};

struct Outcome {
  int exit_status = -1;  // exit code, or 128 + signal number
  bool timed_out = false;
  int exec_errno = 0;    // nonzero when the program could not be started
};

// Watches the child `pid` (the leader of its own session and process group):
// drains every stream until it reports end of file (a terminal's EIO counts as
// such) and reaps the child, whichever comes first, all within `timeout_ms`.
// `on_data` runs after every read of any stream. On the deadline it kills the
// child's process group with SIGKILL and reaps it. `report_fd` is the read end
// of the pipe that ExecInChild reports an exec failure on. Closes every fd it
// was given.
Outcome Supervise(pid_t pid, std::vector<Stream> streams, int report_fd, int timeout_ms,
                  const std::function<void()>& on_data = {});

}  // namespace haldup::testing::internal
