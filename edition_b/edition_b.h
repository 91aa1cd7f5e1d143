// Edition B: the whole run, from the argument list to the exit status.
//
// How a run ends, on every host alike and without C++ exceptions: a message,
// the failure report at the first failing file operation, or a break ends it
// where it is decided, which records the exit status in the run's RunEnd
// (run_end.h) and answers false; each step above returns false in turn, and
// RunCommandTail returns the status to main. The files layer closes the files
// left open, before the run lets go of its turn (job::RunLock).
#pragma once

#include <span>
#include <string_view>

#include "dos/platform.h"

namespace haldup::edition_b {

// Runs edition B on the arguments (argv[1..]), taken as the command tail they
// make when joined with one blank (host::CommandTail); yields the exit status: 0 after a
// completed run, the usage screen or a message; the failure code after a
// failure report; 255 after a break; 8 when the run could not get its memory
// ("Program too big to fit in memory" on the screen, before any file is
// touched). A target that is a symbolic link is resolved once: the result goes
// to the file it leads to, and the link stays. Runs that share a temp name take
// turns (job::RunLock).
int Run(dos::Platform& platform, std::span<const std::string_view> args);
// The same run on the command tail as the host gave it.
int RunCommandTail(dos::Platform& platform, std::string_view tail);

}  // namespace haldup::edition_b
