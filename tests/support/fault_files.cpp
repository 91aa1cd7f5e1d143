/*
 * Makes chosen file calls fail on cue and passes the others on to target(). Each operation asks
 * Strike once, which counts the call and looks for a plan that matches it; a match generally gives
 * a made-up result without reaching the target. Short reads and full-disk writes do reach it, with
 * half the bytes, and Close and Unlock do their real work before asking.
 */
#include "tests/support/fault_files.h"

namespace haldup::testing {

// A full disk and a short read map to no failure because Read and Write show them by a smaller
// count instead; Reserve, which has no partial result, names the full disk itself.
host::Failure FailureOf(Fault fault) {
  switch (fault) {
    case Fault::kFullDisk:
    case Fault::kShortRead:
      return host::Failure::kNone;
    case Fault::kMissingFile:
      return host::Failure::kNotFound;
    case Fault::kMissingPath:
      return host::Failure::kNoFolder;
    case Fault::kAccessDenied:
      return host::Failure::kAccessDenied;
    case Fault::kWriteProtected:
      return host::Failure::kWriteProtected;
    case Fault::kNotReady:
      return host::Failure::kNotReady;
    case Fault::kGeneralFailure:
      return host::Failure::kDeviceFailure;
    case Fault::kUnsupported:
      return host::Failure::kNotSupported;
    case Fault::kInterrupted:
      return host::Failure::kInterrupted;
    case Fault::kLinkLoop:
      return host::Failure::kLinkLoop;
    case Fault::kNameTooLong:
      return host::Failure::kNameTooLong;
  }
  // Reached only by a value outside the cases above.
  return host::Failure::kDeviceFailure;
}

// Counts the call whether or not a plan matches, by kind of operation and not by file or
// descriptor, so a plan's nth runs across all files used through this object. The first matching
// plan in the list wins, and fired_ grows by one for each struck call.
const FaultPlan* FaultFiles::Strike(Op op) {
  int n = ++calls_[static_cast<size_t>(op)];
  for (const FaultPlan& plan : plans_) {
    // With nth 2, the call counted as 2 is struck and the one counted as 3 passes; a persistent
    // plan strikes 3 and all later ones as well.
    if (plan.op == op && (n == plan.nth || (plan.persistent && n > plan.nth))) {
      ++fired_;
      return &plan;
    }
  }
  return nullptr;
}

namespace {
host::Result Failed(const FaultPlan& plan) { return host::Result{-1, FailureOf(plan.fault)}; }
}  // namespace

host::Result FaultFiles::Open(std::string_view name, host::OpenOf of) {
  if (const FaultPlan* p = Strike(Op::kOpen)) return Failed(*p);
  return target().Open(name, of);
}

host::Result FaultFiles::Create(std::string_view name, host::NewFile kind) {
  if (const FaultPlan* p = Strike(Op::kCreate)) return Failed(*p);
  return target().Create(name, kind);
}

host::Result FaultFiles::OpenOrCreate(std::string_view name, host::NewFile kind) {
  if (const FaultPlan* p = Strike(Op::kOpenOrCreate)) return Failed(*p);
  return target().OpenOrCreate(name, kind);
}

host::Result FaultFiles::Read(int fd, void* buffer, size_t n) {
  if (const FaultPlan* p = Strike(Op::kRead)) {
    // A failed transfer reports 0 bytes, where the operations that go through Failed report -1.
    if (p->fault != Fault::kShortRead) return host::Result{0, FailureOf(p->fault)};
    // The target is asked for half, so a request for 512 bytes yields at most 256 and a request
    // for 1 byte asks for 0. The result is the target's own and names no failure of the plan.
    return target().Read(fd, buffer, n / 2);
  }
  return target().Read(fd, buffer, n);
}

host::Result FaultFiles::Write(int fd, const void* buffer, size_t n) {
  if (const FaultPlan* p = Strike(Op::kWrite)) {
    if (p->fault != Fault::kFullDisk) return host::Result{0, FailureOf(p->fault)};
    // Half of the data is really handed to the target, so a caller that cleans up after a full
    // disk has a partly written file to deal with: 512 bytes asked, 256 passed on.
    return target().Write(fd, buffer, n / 2);
  }
  return target().Write(fd, buffer, n);
}

host::Result FaultFiles::Seek(int fd, uint64_t offset) {
  if (const FaultPlan* p = Strike(Op::kSeek)) return Failed(*p);
  return target().Seek(fd, offset);
}

host::Result FaultFiles::Size(int fd) {
  if (const FaultPlan* p = Strike(Op::kSize)) return Failed(*p);
  return target().Size(fd);
}

host::Result FaultFiles::Close(int fd) {
  // The descriptor is released even when the close reports a failure.
  host::Result r = target().Close(fd);
  // Asked after the real close, so a planned failure replaces whatever result the target gave.
  if (const FaultPlan* p = Strike(Op::kClose)) return Failed(*p);
  return r;
}

host::Result FaultFiles::Remove(std::string_view name) {
  if (const FaultPlan* p = Strike(Op::kRemove)) return Failed(*p);
  return target().Remove(name);
}

host::Result FaultFiles::RenameNoReplace(std::string_view from, std::string_view to) {
  if (const FaultPlan* p = Strike(Op::kRename)) return Failed(*p);
  return target().RenameNoReplace(from, to);
}

host::Result FaultFiles::Stat(std::string_view name, host::FileInfo* info) {
  if (const FaultPlan* p = Strike(Op::kStat)) return Failed(*p);
  return target().Stat(name, info);
}

host::Result FaultFiles::Reserve(int fd, uint64_t offset, uint64_t length) {
  if (const FaultPlan* p = Strike(Op::kReserve)) {
    // A disk without the room refuses the whole reservation.
    return host::Result{-1, p->fault == Fault::kFullDisk ? host::Failure::kDiskFull : FailureOf(p->fault)};
  }
  return target().Reserve(fd, offset, length);
}

host::Result FaultFiles::Truncate(int fd, uint64_t length) {
  if (const FaultPlan* p = Strike(Op::kTruncate)) return Failed(*p);
  return target().Truncate(fd, length);
}

host::Result FaultFiles::LockRun(std::string_view source, std::string_view target_name, std::string_view temp) {
  // A struck call takes no lock from the target, so there is none to release afterwards.
  if (const FaultPlan* p = Strike(Op::kLockRun)) return Failed(*p);
  return target().LockRun(source, target_name, temp);
}

host::Result FaultFiles::Unlock(int64_t lock) {
  // The turn is let go even when the release reports a failure, as the
  // system lets it go with the process at the latest.
  host::Result r = target().Unlock(lock);
  if (const FaultPlan* p = Strike(Op::kUnlock)) return Failed(*p);
  return r;
}

host::Result FaultFiles::ResolveLink(std::string_view name, std::span<char> file) {
  if (const FaultPlan* p = Strike(Op::kResolveLink)) return Failed(*p);
  return target().ResolveLink(name, file);
}

}  // namespace haldup::testing
