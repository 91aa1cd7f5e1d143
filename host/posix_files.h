// The POSIX host's file services: host::FileSystem (host/files.h states the
// contract of every call) on a POSIX system.
//
// This room holds the plain file calls (open, create, read, write, seek,
// size, close, remove, rename, stat, reserve, truncate, links) and the checks
// made on an opened descriptor; LockRun and Unlock put together the run's
// names (posix_run_names.h) and its turn (posix_run_lock.h). It calls the
// system only through posix_system_calls.h, which has the map of the rooms.
//
// One PosixFiles serves a process (RealFileSystem): the lock places it opens
// and the standard streams it holds are the process's. It serves one thread
// (a run is one), and allocates nothing: the names of a call are copied into
// rooms of PATH_MAX bytes made with it, and the records of the runs that hold
// their names have the fixed capacity that posix_run_names.h and
// posix_run_lock.h state. A name of PATH_MAX bytes or more fails with
// kNameTooLong, a call that would need one more record of a run than it holds
// with kNoMemory (before it changes anything), a LockRun beyond
// HeldNames::kRuns runs at once with kAccessDenied (no lock to be had).
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/files.h"
#include "host/posix_run_lock.h"
#include "host/posix_run_names.h"
#include "host/posix_system_calls.h"

namespace haldup::host::posix {

class PosixFiles final : public FileSystem {
 public:
  // Puts /dev/null on any standard stream that is closed, ignores SIGXFSZ
  // (a file-size limit is a full disk) and reads the umask.
  PosixFiles();

  Result Open(std::string_view name, OpenOf of) override;
  Result Create(std::string_view name, NewFile kind) override;
  Result OpenOrCreate(std::string_view name, NewFile kind) override;
  Result Read(int fd, void* buffer, size_t n) override;
  Result Write(int fd, const void* buffer, size_t n) override;
  Result Seek(int fd, uint64_t offset) override;
  Result Size(int fd) override;
  Result Close(int fd) override;
  Result Remove(std::string_view name) override;
  Result RenameNoReplace(std::string_view from, std::string_view to) override;
  bool SameName(std::string_view a, std::string_view b) override;
  Result Stat(std::string_view name, FileInfo* info) override;
  Result Reserve(int fd, uint64_t offset, uint64_t length) override;
  Result Truncate(int fd, uint64_t length) override;
  Result LockRun(std::string_view source, std::string_view target, std::string_view temp) override;
  Result Unlock(int64_t lock) override;
  Result ResolveLink(std::string_view name, std::span<char> file) override;

 private:
  Result Checked(int fd, bool emptying, const NameAt& at, OpenOf of = OpenOf::kAnyFile);
  Result Make(std::string_view name, bool emptying, NewFile kind);
  mode_t ModeFor(NewFile kind) const;

  mode_t umask_ = 0;
  int64_t last_hold_ = 0;
  // The names that each LockRun holds, and its turns, in the place of its
  // names (HeldNames::PlaceOf).
  HeldNames names_;
  std::array<RunTurns, HeldNames::kRuns> turns_;
  // The rooms for the names of one call: a call takes the ones it needs from
  // the first (a rename two; LockRun the run's three names, a folder's path
  // and the paths of two folders to lock; ResolveLink three).
  std::array<PathBuffer, 3> names_of_call_;
  PathBuffer folder_path_;
  std::array<PathBuffer, 2> lock_paths_;
};

}  // namespace haldup::host::posix
