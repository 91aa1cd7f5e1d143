// What every edition does around its passes to stay safe on a shared machine:
// the run lock on the temp name, and the status of a run that could not get
// its memory. (The target's own file, when the target is a symbolic link, is
// found by job::FilesOfRun in job/names.h.)
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/error.h"
#include "dos/files.h"
#include "host/sizes.h"
#include "host/stack.h"

namespace haldup::job {

// The exit status of a run that could not get the memory it needs (editions A
// and B): DOS's code for insufficient memory.
inline constexpr int kNoMemoryStatus = static_cast<int>(dos::DosError::kInsufficientMemory);

// The stack. Every frame of a run is small (buffers live on the heap), and
// each edition states the stack its deepest run was measured to need, with the
// process's own start included (the smallest `ulimit -s` under which such a run
// always went through: tests/all_editions/stack_limit_test.cpp). A run under
// a limit below that need plus the host's margin (host::kStackMargin) shows its
// memory text and touches no file, where the system would otherwise kill it
// mid-run.
inline bool StackIsEnough(uint64_t measured_need) {
  return host::StackLimit() >= measured_need + host::kStackMargin;
}

// Whom each pass's target file is for (dos::NewFile), in every edition.
// Every pass but the last writes an image that then waits under the temp name
// for the next pass: its owner's alone, since the source it comes from may be
// no one else's to read. The last pass writes the result, which grants no
// more than the target file it replaces did (or what a new file gets, where
// there was none). A target that exists already keeps its own rights when a
// pass empties it.
constexpr dos::NewFile TargetFileFor(int pass_number, int pass_count) {
  return pass_number < pass_count ? dos::NewFile::kPrivate : dos::NewFile::kResult;
}

// The run lock. Runs whose temp names or targets are one file take turns,
// whoever starts them: each holds this lock from before it first clears the
// temp name until after its last rename, and a run that finds it held waits.
// (Two runs at once would otherwise clear each other's results:
// `img.small.bmp` and `img.big.bmp` share `img.tmp`; `s.bmp` and `./s.bmp`
// are one target.) The lock is the host's (dos::Files::LockRun): it holds the
// folders of the target and of the temp name from then on, leaves no file
// beside the images and goes with the process however the run ends. The turn
// goes with this object, and only after every file the run still holds open
// has been closed (dos::Files::CloseAll): closing writes out what a file still
// buffers and sets its length, which must never land in a file that the next
// run, once it has the turn, has emptied and written. (A run that ends early
// leaves its files open for the end of the program to close; this closes them
// first, as that end would.) Nothing else of a run changes: a run that waited
// shows, does and leaves what it would alone. Where no lock can be had although one is due, the run fails at
// its first file operation as a denied one does (dos::Files::LockRun).
//
// The names are those the file operations use: the source's and the target's
// files (job::FilesOfRun) and the temp name.
//
// A run that catches the break key (edition B) gives `on_break`, which acts on
// a break that comes while the run waits and yields whether the run goes on:
// the wait goes on when it yields true; when it yields false the run has
// ended, no lock is taken and ended() is true.
class RunLock {
 public:
  RunLock(dos::Files& files, std::string_view source, std::string_view target, std::string_view temp)
      : RunLock(files, source, target, temp, [] { return true; }) {}
  template <typename OnBreak>
  RunLock(dos::Files& files, std::string_view source, std::string_view target, std::string_view temp,
          OnBreak on_break)
      : files_(files) {
    for (dos::NameLock taken = files.LockRun(source, target, temp);;
         taken = files.LockRun(source, target, temp)) {
      if (!taken.interrupted) {
        lock_ = taken.handle;
        break;
      }
      if (!on_break()) {
        ended_ = true;
        break;
      }
    }
  }
  ~RunLock() {
    files_.CloseAll();
    files_.Unlock(lock_);
  }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Whether a break ended the run while it waited (on_break yielded false).
  bool ended() const { return ended_; }

 private:
  dos::Files& files_;
  int64_t lock_ = -1;
  bool ended_ = false;
};

}  // namespace haldup::job
