// Edition C: the whole run, from the argument list to the exit status, written
// on its run-time layer.
//
// How a run ends, on every host alike and without C++ exceptions: a message of
// a pass, or the usage screen, returns to the pipeline, which stops; a failing
// operation records its run-time error and every later operation does nothing
// (runtime/run_error.h), while the program returns at its next check of
// c_runtime::Failed(); RunProgram then writes the failure report. Either way
// the files are closed by the run's file table, before the run lets go of its
// turn (job::RunLock), and the exit status is 0.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "dos/platform.h"
#include "edition_c/runtime/runtime.h"

namespace haldup::edition_c {

// The whole program: the command line (the usage screen when it is refused, or
// when its names would destroy a file the run needs), then the pipeline (a
// target that is a symbolic link resolved once to the file it leads to, and
// the run lock on the temp name taken, job/run.h): a line
// break, the target emptied, and per pass the scaling pass, the temp name
// cleared (written with one line, then deleted), the target renamed to the temp
// name, which becomes the source; finally the temp file renamed to the target.
void Program(c_runtime::Runtime& rt);

// Runs edition C on the command tail as the host gave it, on a machine with
// the given facts; yields the exit status, always 0.
int RunCommandTail(dos::Platform& platform, std::string_view tail,
                   const c_runtime::MachineFacts& facts = c_runtime::HostMachineFacts());
// The same run on the arguments (argv[1..]), which it joins with one blank
// into the command tail, as a POSIX host makes it, before the run.
template <typename Text>
std::string JoinedTail(std::span<const Text> args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  return tail;
}
inline int Run(dos::Platform& platform, std::span<const std::string> args,
               const c_runtime::MachineFacts& facts = c_runtime::HostMachineFacts()) {
  return RunCommandTail(platform, JoinedTail(args), facts);
}
inline int Run(dos::Platform& platform, std::span<const std::string_view> args,
               const c_runtime::MachineFacts& facts = c_runtime::HostMachineFacts()) {
  return RunCommandTail(platform, JoinedTail(args), facts);
}

}  // namespace haldup::edition_c
