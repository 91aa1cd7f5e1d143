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
// or that lets others in is never used. Nothing here allocates: a run's
// turns are at most RunTurns::kMostTurns, and the lock places that a process
// has opened are kept in a table of kLockPlaces (one per user whose folder a
// run has locked in), the one no turn uses giving way to a new one when it is
// full.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/files.h"
#include "host/posix_run_names.h"
#include "host/posix_system_calls.h"

namespace haldup::host::posix {

// The locks that one run holds.
class RunTurns {
 public:
  // The most locks of a run: its target's and its temp name's folders and
  // its target file itself, or a slot of a lock place for each of the two
  // names.
  static constexpr size_t kMostTurns = 5;

  // Takes the run's turns on the folders of `target` and `temp` (terminated
  // names, as PlaceIn takes them) and on the target file when it has other
  // names, placed by `names`, into *this (which holds none yet); `rooms`
  // hold the paths of folders that are looked up by their path. kNone;
  // kAccessDenied when a lock cannot be had where one is due; kInterrupted
  // when a caught signal cut the wait short. On failure, the turns taken so
  // far stay in *this for Release.
  Failure Take(const RunNames& names, std::string_view target, std::string_view temp,
               std::array<PathBuffer, 2>& rooms);
  // Gives back every turn held: a slot file is removed while still held, so
  // that no one else can be holding it.
  void Release();

 private:
  // One lock a run holds: its descriptor and, for a slot of a lock place, the
  // place and the slot's number (its file is removed as the lock goes).
  struct Turn {
    int fd = -1;
    int place = -1;
    int64_t slot = -1;
  };
  // A slot of the lock place of the user who owns the folder.
  struct SlotLock {
    uid_t owner;
    uint64_t slot;
    bool operator<(const SlotLock& o) const { return owner != o.owner ? owner < o.owner : slot < o.slot; }
    bool operator==(const SlotLock& o) const { return owner == o.owner && slot == o.slot; }
  };
  // A lock on a file or folder itself, by a read-only descriptor: opened
  // from `dir` by `name` (terminated, alive while Take runs), and known by
  // its identity.
  struct FileLock {
    dev_t device;
    ino_t inode;
    int dir;
    const char* name;
    bool operator<(const FileLock& o) const { return device != o.device ? device < o.device : inode < o.inode; }
  };

  int LockFile(const FileLock& lock);
  int LockSlot(int place, const SlotLock& slot);

  std::array<Turn, kMostTurns> turns_;
  size_t count_ = 0;
};

}  // namespace haldup::host::posix
