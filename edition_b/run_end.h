// How a run of edition B ends early: the place that decides the run is over
// writes its text and throws RunEnd with the exit status; Run catches it and
// returns the status. Open files are left to the files layer, which closes them
// when it goes, as DOS closes the files of a program that has ended.
#pragma once

namespace haldup::edition_b {

struct RunEnd {
  int exit_status;
};

[[noreturn]] inline void EndRun(int exit_status) { throw RunEnd{exit_status}; }

}  // namespace haldup::edition_b
