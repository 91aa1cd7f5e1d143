// How a run of edition B ends early, on every host alike and without C++
// exceptions: the place that decides the run is over (a message, the failure
// report, a break) writes its text, records the exit status in the run's
// RunEnd and answers false; every step that gets false from a step of its own
// returns false at once, up to RunCommandTail, which returns the status to
// main. Open files are left to the files layer, which closes them as DOS
// closes the files of a program that has ended: when the run lets go of its
// turn (job::RunLock), and never after it.
#pragma once

namespace haldup::edition_b {

class RunEnd {
 public:
  // Records the end of the run with `exit_status`; yields false, the answer of
  // the step that ended it.
  bool End(int exit_status) {
    exit_status_ = exit_status;
    return false;
  }
  int exit_status() const { return exit_status_; }

 private:
  int exit_status_ = 0;
};

}  // namespace haldup::edition_b
