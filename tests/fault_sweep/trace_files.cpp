/*
 * Each override hands its call to Traced, which notes the wrapped files' fired count, has Begin
 * append a record, makes the call and has Finish compare the count. The opening calls also map the
 * new descriptor to its name, so that later calls, which bring only a descriptor, are recorded
 * under that name until Close drops it. Results go back to the caller unchanged.
 */
#include "tests/fault_sweep/trace_files.h"

namespace haldup::testing {

std::optional<size_t> TraceFiles::first_faulted() const {
  for (size_t i = 0; i < calls_.size(); ++i) {
    if (calls_[i].faulted) return i;
  }
  return std::nullopt;
}

// Returns an index and not a reference, since a later push_back may move the records.
size_t TraceFiles::Begin(Op op, std::string_view name, std::string_view to) {
  // The count goes up before it is stored: the first read gets nth 1, the second 2, failed ones
  // included.
  TracedCall call{op, ++counts_[static_cast<size_t>(op)], std::string(name), std::string(to), false, std::nullopt};
  if (snapshots_) call.before = disk_.Snapshot();
  calls_.push_back(std::move(call));
  return calls_.size() - 1;
}

// Goes by the fired count, not by the result: a call that fails without an injected fault stays
// unmarked.
void TraceFiles::Finish(size_t index, int fired_before) {
  calls_[index].faulted = inner_.fired() > fired_before;
}

std::string TraceFiles::NameOf(int fd) const {
  auto it = descriptors_.find(fd);
  return it == descriptors_.end() ? std::string() : it->second;
}

host::Result TraceFiles::Open(std::string_view name, host::OpenOf of) {
  host::Result r = Traced(Op::kOpen, name, [&] { return inner_.Open(name, of); });
  // On success count is the descriptor; a number used again takes the new name.
  if (r.ok()) descriptors_[static_cast<int>(r.count)] = std::string(name);
  return r;
}

host::Result TraceFiles::Create(std::string_view name, host::NewFile kind) {
  host::Result r = Traced(Op::kCreate, name, [&] { return inner_.Create(name, kind); });
  if (r.ok()) descriptors_[static_cast<int>(r.count)] = std::string(name);
  return r;
}

host::Result TraceFiles::OpenOrCreate(std::string_view name, host::NewFile kind) {
  host::Result r = Traced(Op::kOpenOrCreate, name, [&] { return inner_.OpenOrCreate(name, kind); });
  if (r.ok()) descriptors_[static_cast<int>(r.count)] = std::string(name);
  return r;
}

host::Result TraceFiles::Read(int fd, void* buffer, size_t n) {
  return Traced(Op::kRead, NameOf(fd), [&] { return inner_.Read(fd, buffer, n); });
}

host::Result TraceFiles::Write(int fd, const void* buffer, size_t n) {
  return Traced(Op::kWrite, NameOf(fd), [&] { return inner_.Write(fd, buffer, n); });
}

host::Result TraceFiles::Seek(int fd, uint64_t offset) {
  return Traced(Op::kSeek, NameOf(fd), [&] { return inner_.Seek(fd, offset); });
}

host::Result TraceFiles::Size(int fd) {
  return Traced(Op::kSize, NameOf(fd), [&] { return inner_.Size(fd); });
}

host::Result TraceFiles::Close(int fd) {
  host::Result r = Traced(Op::kClose, NameOf(fd), [&] { return inner_.Close(fd); });
  // Dropped even when the close failed; the record above needed the name first.
  descriptors_.erase(fd);
  return r;
}

host::Result TraceFiles::Remove(std::string_view name) {
  return Traced(Op::kRemove, name, [&] { return inner_.Remove(name); });
}

host::Result TraceFiles::RenameNoReplace(std::string_view from, std::string_view to) {
  // Descriptors still open keep the name they were opened under, as the map is not touched here.
  return Traced(Op::kRename, from, [&] { return inner_.RenameNoReplace(from, to); }, to);
}

host::Result TraceFiles::Stat(std::string_view name, host::FileInfo* info) {
  return Traced(Op::kStat, name, [&] { return inner_.Stat(name, info); });
}

host::Result TraceFiles::Reserve(int fd, uint64_t offset, uint64_t length) {
  return Traced(Op::kReserve, NameOf(fd), [&] { return inner_.Reserve(fd, offset, length); });
}

host::Result TraceFiles::Truncate(int fd, uint64_t length) {
  return Traced(Op::kTruncate, NameOf(fd), [&] { return inner_.Truncate(fd, length); });
}

host::Result TraceFiles::LockRun(std::string_view source, std::string_view target, std::string_view temp) {
  return Traced(Op::kLockRun, temp, [&] { return inner_.LockRun(source, target, temp); });
}

host::Result TraceFiles::Unlock(int64_t lock) {
  return Traced(Op::kUnlock, "", [&] { return inner_.Unlock(lock); });
}

host::Result TraceFiles::ResolveLink(std::string_view name, std::span<char> file) {
  // Only the name asked about is recorded, not what the look-up writes into `file`.
  return Traced(Op::kResolveLink, name, [&] { return inner_.ResolveLink(name, file); });
}

}  // namespace haldup::testing
