// A host::FileSystem that passes calls to another one and fails chosen calls.
//
// A fault plan names an operation kind, which call of that kind fails (1 for the
// first), the fault, and whether every later call of the kind fails too. The
// double counts the calls of each kind and how often a fault fired, so a test can
// first count a run's calls and then sweep the faults over them, and always
// assert that its fault fired. Every call of host::FileSystem that can fail has
// its kind, so that the reservation of disk space, the giving back of it, the
// one-call open or create, the run's turn on its names and the look-up of links
// can fail as well as the plain reads and writes.
//
// SameName has none: it reports no failure (the seam answers it from the names
// alone, and a host that cannot take a name answers that no file is reached by
// both, which is so). The only other answer it could give is a wrong one, which
// is no fault of a host but a broken host.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/files_wrapper.h"

namespace haldup::testing {

enum class Op {
  kOpen, kCreate, kRead, kWrite, kSeek, kSize, kClose, kRemove, kRename, kStat,
  kOpenOrCreate, kReserve, kTruncate,
  kLockRun, kUnlock, kResolveLink,
  kCount
};

enum class Fault {
  kFullDisk,        // a write stores half of what it was given; a reservation: ENOSPC
  kShortRead,       // a read delivers half of what it could
  kMissingFile,     // ENOENT
  kMissingPath,     // ENOTDIR
  kAccessDenied,    // EACCES
  kWriteProtected,  // EROFS
  kNotReady,        // ENOMEDIUM
  kGeneralFailure,  // EIO
  kUnsupported,     // EOPNOTSUPP: a file system that cannot reserve
  kInterrupted,     // EINTR: a caught signal cut a wait short
  kLinkLoop,        // ELOOP
  kNameTooLong,     // ENAMETOOLONG
};

struct FaultPlan {
  Op op;
  int nth;  // 1-based
  Fault fault;
  bool persistent = false;
};

class FaultFiles final : public host::FileSystemWrapper {
 public:
  explicit FaultFiles(host::FileSystem& inner) : FileSystemWrapper(inner) {}

  void Add(FaultPlan plan) { plans_.push_back(plan); }
  int fired() const { return fired_; }
  int calls(Op op) const { return calls_[static_cast<size_t>(op)]; }

  host::Result Open(std::string_view name, host::OpenOf of) override;
  host::Result Create(std::string_view name, host::NewFile kind) override;
  host::Result OpenOrCreate(std::string_view name, host::NewFile kind) override;
  host::Result Read(int fd, void* buffer, size_t n) override;
  host::Result Write(int fd, const void* buffer, size_t n) override;
  host::Result Seek(int fd, uint64_t offset) override;
  host::Result Size(int fd) override;
  host::Result Close(int fd) override;
  host::Result Remove(std::string_view name) override;
  host::Result RenameNoReplace(std::string_view from, std::string_view to) override;
  host::Result Stat(std::string_view name, host::FileInfo* info) override;
  host::Result Reserve(int fd, uint64_t offset, uint64_t length) override;
  host::Result Truncate(int fd, uint64_t length) override;
  host::Result LockRun(std::string_view source, std::string_view target_name, std::string_view temp) override;
  host::Result Unlock(int64_t lock) override;
  host::Result ResolveLink(std::string_view name, std::span<char> file) override;

 private:
  // Counts a call of this kind; yields the fault to inject, if any.
  const FaultPlan* Strike(Op op);

  std::vector<FaultPlan> plans_;
  std::array<int, static_cast<size_t>(Op::kCount)> calls_{};
  int fired_ = 0;
};

// The kind of failure a fault stands for (none for the short transfers).
host::Failure FailureOf(Fault fault);

}  // namespace haldup::testing
