// The POSIX host's run lock: a run's turn on its names, as LockRun
// (host/files.h) promises it.
//
// This room holds: the turns (flock on a folder or a file, or on a slot file
// of a lock place), the order they are taken in, the user's lock place (its
// run-time directory, else a private folder under /tmp, else one in the home
// folder) and the slots that names hash to there. posix_files.cpp calls it
// from LockRun and Unlock; it places names with posix_run_names.h and calls
// the system only through posix_system_calls.h (which has the map of the
// rooms).
//
// Contract: Take waits until the run has every lock its names need, or
// fails, having then taken none that it keeps (Release gives back what a
// failed call took); the locks are the system's own and go when the process
// ends, however it ends. A lock place that another user owns, that is a link
// or that lets others in is never used.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/files.h"
#include "host/posix_run_names.h"

namespace haldup::host::posix {

// The locks that one run holds.
class RunTurns {
 public:
  // Takes the run's turns on the folders of `target` and `temp` (and on the
  // target file when it has other names), placed by `names`, into *this (which
  // holds none yet). kNone; kAccessDenied when a lock cannot be had where
  // one is due; kInterrupted when a caught signal cut the wait short. On
  // failure, the turns taken so far stay in *this for Release.
  Failure Take(const RunNames& names, const std::string& target, const std::string& temp);
  // Gives back every turn held: a slot file is removed while still held, so
  // that no one else can be holding it.
  void Release();

 private:
  // One lock a run holds: its descriptor and, for a slot of a lock place, the
  // place and the slot file's name (removed as the lock goes).
  struct Turn {
    int fd = -1;
    int place = -1;
    std::string slot_name;
  };
  // A slot of the lock place of the user who owns the folder.
  struct SlotLock {
    uid_t owner;
    uint64_t slot;
    bool operator<(const SlotLock& o) const { return owner != o.owner ? owner < o.owner : slot < o.slot; }
    bool operator==(const SlotLock& o) const { return owner == o.owner && slot == o.slot; }
  };
  // A lock on a file or folder itself, by a read-only descriptor: opened
  // from `dir` by `name`, and known by its identity.
  struct FileLock {
    dev_t device;
    ino_t inode;
    int dir;
    std::string name;
    bool operator<(const FileLock& o) const { return device != o.device ? device < o.device : inode < o.inode; }
  };

  int LockFile(const FileLock& lock);
  int LockSlot(int place, const SlotLock& slot);

  std::vector<Turn> turns_;
};

}  // namespace haldup::host::posix
