// Edition A: the whole run, from the argument list to the exit status.
//
// How a run ends, on every host alike: every step returns, and no C++
// exception is thrown or caught. A scaling pass yields a PassResult (how it
// ended, and whether its result is not in place); at a message the pipeline
// closes every file and returns the status to main. No file result stops a
// run: a failed one only turns the exit status to 255. The memory of the run
// is had before any file is touched (nothrow allocations, checked); memory
// that the host's library cannot give later ends the process through main's
// terminate handler (host/end_on_terminate.h), with the same text and status.
#pragma once

#include <span>
#include <string_view>

#include "dos/platform.h"

namespace haldup::edition_a {

// Runs edition A on the arguments (argv[1..]); yields the exit status: 0, or
// 255 when the result is not in place (the final rename failed, a write did
// not store its bytes, a read failed, a pass's source was shorter than its
// rows, or a later pass found under the temp name no file that the run had
// moved there), whatever the run showed; or 8 when
// the run could not get its memory ("Program too big to fit in memory", shown
// before any file is touched). A target that is a symbolic link is resolved
// once: the result goes to the file it leads to, and the link stays. Runs
// that share a temp name take turns (job::RunLock).
int Run(dos::Platform& platform, std::span<const std::string_view> args);

}  // namespace haldup::edition_a
