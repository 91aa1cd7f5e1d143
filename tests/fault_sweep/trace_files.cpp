#include "tests/fault_sweep/trace_files.h"

namespace haldup::testing {

std::optional<size_t> TraceFiles::first_faulted() const {
  for (size_t i = 0; i < calls_.size(); ++i) {
    if (calls_[i].faulted) return i;
  }
  return std::nullopt;
}

size_t TraceFiles::Begin(Op op, const std::string& name, const std::string& to) {
  TracedCall call{op, ++counts_[static_cast<size_t>(op)], name, to, false, std::nullopt};
  if (snapshots_) call.before = disk_.Snapshot();
  calls_.push_back(std::move(call));
  return calls_.size() - 1;
}

void TraceFiles::Finish(size_t index, int fired_before) {
  calls_[index].faulted = inner_.fired() > fired_before;
}

std::string TraceFiles::NameOf(int fd) const {
  auto it = descriptors_.find(fd);
  return it == descriptors_.end() ? std::string() : it->second;
}

host::Result TraceFiles::Open(const std::string& name) {
  int fired = inner_.fired();
  size_t i = Begin(Op::kOpen, name);
  host::Result r = inner_.Open(name);
  Finish(i, fired);
  if (r.ok()) descriptors_[static_cast<int>(r.count)] = name;
  return r;
}

host::Result TraceFiles::Create(const std::string& name) {
  int fired = inner_.fired();
  size_t i = Begin(Op::kCreate, name);
  host::Result r = inner_.Create(name);
  Finish(i, fired);
  if (r.ok()) descriptors_[static_cast<int>(r.count)] = name;
  return r;
}

host::Result TraceFiles::OpenOrCreate(const std::string& name) {
  int fired = inner_.fired();
  size_t i = Begin(Op::kOpenOrCreate, name);
  host::Result r = inner_.OpenOrCreate(name);
  Finish(i, fired);
  if (r.ok()) descriptors_[static_cast<int>(r.count)] = name;
  return r;
}

host::Result TraceFiles::Read(int fd, void* buffer, size_t n) {
  int fired = inner_.fired();
  size_t i = Begin(Op::kRead, NameOf(fd));
  host::Result r = inner_.Read(fd, buffer, n);
  Finish(i, fired);
  return r;
}

host::Result TraceFiles::Write(int fd, const void* buffer, size_t n) {
  int fired = inner_.fired();
  size_t i = Begin(Op::kWrite, NameOf(fd));
  host::Result r = inner_.Write(fd, buffer, n);
  Finish(i, fired);
  return r;
}

host::Result TraceFiles::Seek(int fd, uint64_t offset) {
  int fired = inner_.fired();
  size_t i = Begin(Op::kSeek, NameOf(fd));
  host::Result r = inner_.Seek(fd, offset);
  Finish(i, fired);
  return r;
}

host::Result TraceFiles::Size(int fd) {
  int fired = inner_.fired();
  size_t i = Begin(Op::kSize, NameOf(fd));
  host::Result r = inner_.Size(fd);
  Finish(i, fired);
  return r;
}

host::Result TraceFiles::Close(int fd) {
  int fired = inner_.fired();
  size_t i = Begin(Op::kClose, NameOf(fd));
  host::Result r = inner_.Close(fd);
  Finish(i, fired);
  descriptors_.erase(fd);
  return r;
}

host::Result TraceFiles::Remove(const std::string& name) {
  int fired = inner_.fired();
  size_t i = Begin(Op::kRemove, name);
  host::Result r = inner_.Remove(name);
  Finish(i, fired);
  return r;
}

host::Result TraceFiles::RenameNoReplace(const std::string& from, const std::string& to) {
  int fired = inner_.fired();
  size_t i = Begin(Op::kRename, from, to);
  host::Result r = inner_.RenameNoReplace(from, to);
  Finish(i, fired);
  return r;
}

host::Result TraceFiles::Stat(const std::string& name, host::FileInfo* info) {
  int fired = inner_.fired();
  size_t i = Begin(Op::kStat, name);
  host::Result r = inner_.Stat(name, info);
  Finish(i, fired);
  return r;
}

host::Result TraceFiles::Reserve(int fd, uint64_t offset, uint64_t length) {
  int fired = inner_.fired();
  size_t i = Begin(Op::kReserve, NameOf(fd));
  host::Result r = inner_.Reserve(fd, offset, length);
  Finish(i, fired);
  return r;
}

host::Result TraceFiles::Truncate(int fd, uint64_t length) {
  int fired = inner_.fired();
  size_t i = Begin(Op::kTruncate, NameOf(fd));
  host::Result r = inner_.Truncate(fd, length);
  Finish(i, fired);
  return r;
}

}  // namespace haldup::testing
