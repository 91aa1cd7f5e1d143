// A process of the test's own that takes the turn a run takes on its names,
// through the real host, and holds it until it is killed. POSIX only.
#pragma once

#include <sys/types.h>

#include <string>

namespace haldup::testing {

// Forks a holder of the turn on `target` and `temp` (either may be empty), as
// the user `uid` with group `gid` when they are not the test's own. The
// holder dies with the test process, so that a test that stops early leaves
// no turn held for later runs. Its id, or -1 (the test has failed) when it got
// no turn.
pid_t HoldTurn(const std::string& target, const std::string& temp, uid_t uid, gid_t gid);
pid_t HoldTurn(const std::string& target, const std::string& temp);

// Kills and reaps a holder.
void EndHolder(pid_t holder);

}  // namespace haldup::testing
