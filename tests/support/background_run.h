// A program left running in the background while a test looks at what it does
// under way: what it waits in, and how it ends on a signal. POSIX only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace haldup::testing {

// The bound past which a wait for an event is taken as a hang.
inline constexpr int kLongestWaitMs = 120000;

// Whether the process `pid`, a child of the caller, comes to wait in the
// system call `number` (with `first_arg`, only in a call on that argument)
// before it ends, as BackgroundRun::ComesToWaitIn says.
bool ComesToWaitIn(pid_t pid, long number, const char* first_arg = nullptr);

class BackgroundRun {
 public:
  // Starts `program` with `args` in `cwd`, in a session of its own, with
  // standard input on /dev/null, standard error on `err_fd` and standard
  // output on `out_fd` (/dev/null when -1; the caller keeps and closes its own
  // descriptors).
  BackgroundRun(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                int err_fd = -1, int out_fd = -1);
  // Kills and reaps the program when it has not been reaped.
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // Whether the program comes to wait in the system call `number` (with
  // `first_arg`, "0x2", only in a call on that argument): it is looked at
  // until it does or until it has ended, however long it takes to get there
  // on a loaded machine; kLongestWaitMs only stops a test that would never
  // end.
  bool ComesToWaitIn(long number, const char* first_arg = nullptr) const;

  void Signal(int signal) const;

  // Waits until `holds()` is true, looking again and again (1 ms apart) while
  // the program runs: whether it held before the program ended.
  template <typename Condition>
  bool Until(Condition holds) const {
    while (!holds()) {
      if (!Running()) return holds();
      Pause();
    }
    return true;
  }
  // Whether the program has not ended yet.
  bool Running() const;

  // The exit status (128 + signal for a signal) once the program has ended,
  // or -1 when it is still running after `guard_ms`.
  int Wait(int guard_ms = kLongestWaitMs);


 private:
  static void Pause();
  internal::ExecPlan plan_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace haldup::testing
