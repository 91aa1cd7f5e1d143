/*
 * Simulates a disk with maps: names lead to shared file nodes, and descriptor numbers lead to a
 * node plus a position. Path calls first turn the name into a key and test it against the
 * directories, then the files; a successful open or create ends in Adopt, which hands out the
 * number that Read, Write, Seek, Reserve and the rest look up with Find. Because names and
 * descriptors share a node, a change made through one descriptor shows through the others. Disk
 * space is not stored but recounted from the live nodes whenever Write or Reserve needs it.
 */
#include "tests/support/memory_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace haldup::testing {
namespace {

host::Result Error(host::Failure error) { return host::Result{-1, error}; }

}  // namespace

// Drops leading "./" pairs one at a time, so "././a" becomes "a". The length test keeps a bare
// "./" from being stripped to an empty name.
std::string MemoryFiles::Key(std::string_view name) {
  std::string key(name);
  while (key.size() > 2 && key.compare(0, 2, "./") == 0) key.erase(0, 2);
  return key;
}

bool MemoryFiles::DirectoryExists(const std::string& key) const {
  return key == "." || key == "/" || directories_.count(key) > 0;
}

// A name without a slash lies in the current folder, which always exists. For "/a" the slash is at
// 0 and the part before it would be empty, so "/" is looked up instead.
bool MemoryFiles::ParentExists(const std::string& key) const {
  size_t slash = key.find_last_of('/');
  if (slash == std::string::npos) return true;
  return DirectoryExists(slash == 0 ? "/" : key.substr(0, slash));
}

// Walks names and descriptors both, since a removed file that is still open goes on taking space.
// The set of node addresses makes a file that is named and open, or open twice, count once.
uint64_t MemoryFiles::Used() const {
  std::set<const Node*> seen;
  uint64_t used = 0;
  for (const auto& [name, node] : files_) {
    if (seen.insert(node.get()).second) used += node->allocated();
  }
  for (const auto& [fd, d] : descriptors_) {
    if (seen.insert(d.node.get()).second) used += d.node->allocated();
  }
  return used;
}

uint64_t MemoryFiles::Room() const {
  uint64_t used = Used();
  // A test may lower capacity below what is already used; the unsigned subtraction would then wrap
  // to a huge number.
  return capacity > used ? capacity - used : 0;
}

uint64_t MemoryFiles::Allocated(const std::string& name) const {
  auto it = files_.find(Key(name));
  return it == files_.end() ? 0 : it->second->allocated();
}

// Replacing a file makes a new node with a new inode, so descriptors opened earlier keep the old
// bytes.
void MemoryFiles::Put(const std::string& name, std::string bytes, bool writable) {
  auto node = std::make_shared<Node>();
  node->bytes = std::move(bytes);
  node->writable = writable;
  node->inode = next_inode_++;
  files_[Key(name)] = std::move(node);
}

void MemoryFiles::AddDirectory(const std::string& name) { directories_.insert(Key(name)); }

bool MemoryFiles::Exists(const std::string& name) const {
  std::string key = Key(name);
  return files_.count(key) > 0 || DirectoryExists(key);
}

std::string MemoryFiles::Get(const std::string& name) const {
  auto it = files_.find(Key(name));
  return it == files_.end() ? std::string() : it->second->bytes;
}

std::map<std::string, std::string> MemoryFiles::Snapshot() const {
  std::map<std::string, std::string> all;
  for (const auto& [name, node] : files_) all[name] = node->bytes;
  return all;
}

host::Result MemoryFiles::Adopt(std::shared_ptr<Node> node) {
  if (static_cast<int>(descriptors_.size()) >= max_descriptors) return Error(host::Failure::kTooManyOpen);
  // Numbers rise and are not reused after Close, so a stale descriptor yields kBadHandle instead
  // of reaching another file.
  int fd = next_fd_++;
  descriptors_[fd] = Descriptor{std::move(node), 0};
  return host::Result{fd};
}

MemoryFiles::Descriptor* MemoryFiles::Find(int fd) {
  auto it = descriptors_.find(fd);
  return it == descriptors_.end() ? nullptr : &it->second;
}

host::Result MemoryFiles::Open(std::string_view name, host::OpenOf of) {
  std::string key = Key(name);
  if (DirectoryExists(key)) return Error(host::Failure::kIsFolder);
  auto it = files_.find(key);
  if (it == files_.end()) return Error(host::Failure::kNotFound);
  if (!it->second->writable) return Error(host::Failure::kAccessDenied);
  if (of == host::OpenOf::kMovedHere) {
    auto moved = moved_here_.find(key);
    // Comparing inodes catches a name that was reused: after a move of inode 1 to "b", removing
    // "b" and creating it again gives inode 2, and the open is refused.
    if (moved == moved_here_.end() || moved->second != it->second->inode) return Error(host::Failure::kAccessDenied);
  }
  return Adopt(it->second);
}

host::Result MemoryFiles::Create(std::string_view name, host::NewFile) {
  std::string key = Key(name);
  if (key.empty()) return Error(host::Failure::kNotFound);
  if (DirectoryExists(key)) return Error(host::Failure::kIsFolder);
  if (!ParentExists(key)) return Error(host::Failure::kNotFound);
  auto it = files_.find(key);
  if (it != files_.end()) {
    if (!it->second->writable) return Error(host::Failure::kAccessDenied);
    // Emptying the node in place keeps its inode, and descriptors already open on it see the file
    // become empty.
    it->second->bytes.clear();
    it->second->reserved_end = 0;
    return Adopt(it->second);
  }
  auto node = std::make_shared<Node>();
  node->inode = next_inode_++;
  files_[key] = node;
  return Adopt(node);
}

host::Result MemoryFiles::OpenOrCreate(std::string_view name, host::NewFile kind) {
  auto it = files_.find(Key(name));
  // A directory is not in files_ either, so it goes to Create, which answers kIsFolder.
  if (it == files_.end()) return Create(name, kind);
  return Open(name, host::OpenOf::kAnyFile);
}

host::Result MemoryFiles::Read(int fd, void* buffer, size_t n) {
  Descriptor* d = Find(fd);
  if (!d) return Error(host::Failure::kBadHandle);
  const std::string& bytes = d->node->bytes;
  // Seek may have gone past the end; returning here also keeps the subtraction below from
  // wrapping.
  if (d->position >= bytes.size()) return host::Result{0};
  size_t take = std::min<uint64_t>(n, bytes.size() - d->position);
  std::memcpy(buffer, bytes.data() + d->position, take);
  d->position += take;
  return host::Result{static_cast<int64_t>(take)};
}

host::Result MemoryFiles::Write(int fd, const void* buffer, size_t n) {
  Descriptor* d = Find(fd);
  if (!d) return Error(host::Failure::kBadHandle);
  std::string& bytes = d->node->bytes;
  // The bytes the disk can still take: a gap before the position takes room
  // too, and space reserved for the file takes none again.
  uint64_t end = d->position + n;
  uint64_t allocated = d->node->allocated();
  uint64_t grow = end > allocated ? end - allocated : 0;
  uint64_t room = Room();
  size_t put = n;
  if (grow > room) {
    // With 10 bytes allocated, 4 free, position 8 and n = 10, grow is 8, fits_end is 14 and put is
    // 6. From position 20 the gap alone exceeds the room, so put is 0.
    uint64_t fits_end = allocated + room;
    put = fits_end > d->position ? static_cast<size_t>(fits_end - d->position) : 0;
  }
  // Returning before the resize keeps a write that stores nothing from filling the gap and
  // lengthening the file.
  if (put == 0) return host::Result{0};
  if (d->position + put > bytes.size()) bytes.resize(d->position + put, '\0');
  std::memcpy(bytes.data() + d->position, buffer, put);
  d->position += put;
  return host::Result{static_cast<int64_t>(put)};
}

host::Result MemoryFiles::Seek(int fd, uint64_t offset) {
  Descriptor* d = Find(fd);
  if (!d) return Error(host::Failure::kBadHandle);
  // lseek takes a signed offset.
  if (offset > static_cast<uint64_t>(INT64_MAX)) return Error(host::Failure::kInvalid);
  d->position = offset;
  return host::Result{static_cast<int64_t>(offset)};
}

host::Result MemoryFiles::Size(int fd) {
  Descriptor* d = Find(fd);
  if (!d) return Error(host::Failure::kBadHandle);
  return host::Result{static_cast<int64_t>(d->node->bytes.size())};
}

host::Result MemoryFiles::Close(int fd) {
  if (descriptors_.erase(fd) == 0) return Error(host::Failure::kBadHandle);
  return host::Result{};
}

host::Result MemoryFiles::Remove(std::string_view name) {
  std::string key = Key(name);
  if (DirectoryExists(key)) return Error(host::Failure::kIsFolder);
  // Open descriptors still hold the node, so its space comes back when the last of them closes.
  if (files_.erase(key) == 0) return Error(host::Failure::kNotFound);
  return host::Result{};
}

host::Result MemoryFiles::RenameNoReplace(std::string_view from, std::string_view to) {
  std::string old_key = Key(from);
  std::string new_key = Key(to);
  auto it = files_.find(old_key);
  if (it == files_.end()) return Error(DirectoryExists(old_key) ? host::Failure::kIsFolder : host::Failure::kNotFound);
  // Renaming a file to its own name also ends here, with kExists.
  if (files_.count(new_key) > 0 || DirectoryExists(new_key)) return Error(host::Failure::kExists);
  if (new_key.empty() || !ParentExists(new_key)) return Error(host::Failure::kNotFound);
  // Holds the node across the erase, which invalidates `it`.
  std::shared_ptr<Node> node = it->second;
  files_.erase(it);
  moved_here_[new_key] = node->inode;
  files_[new_key] = std::move(node);
  return host::Result{};
}

host::Result MemoryFiles::Stat(std::string_view name, host::FileInfo* info) {
  *info = host::FileInfo{};
  std::string key = Key(name);
  if (DirectoryExists(key)) {
    info->exists = true;
    info->is_directory = true;
    info->writable = true;
    info->has_identity = true;
    info->device = 1;
    return host::Result{};
  }
  auto it = files_.find(key);
  if (it == files_.end()) return host::Result{};
  info->exists = true;
  info->writable = it->second->writable;
  // A rename keeps a file's inode; no file has two names.
  info->has_identity = true;
  info->device = 1;
  info->inode = it->second->inode;
  return host::Result{};
}

host::Result MemoryFiles::Reserve(int fd, uint64_t offset, uint64_t length) {
  Descriptor* d = Find(fd);
  if (!d) return Error(host::Failure::kBadHandle);
  if (!can_reserve) return Error(host::Failure::kNotSupported);
  if (length == 0 || offset > static_cast<uint64_t>(INT64_MAX) - length) return Error(host::Failure::kInvalid);
  const uint64_t end = offset + length;
  const uint64_t allocated = d->node->allocated();
  // A range already covered by bytes or by an earlier reservation needs nothing, and a smaller
  // request does not shrink a larger one.
  if (end <= allocated) return host::Result{};
  if (end - allocated > Room()) return Error(host::Failure::kDiskFull);
  d->node->reserved_end = end;
  return host::Result{};
}

host::Result MemoryFiles::Truncate(int fd, uint64_t length) {
  Descriptor* d = Find(fd);
  if (!d) return Error(host::Failure::kBadHandle);
  if (length > static_cast<uint64_t>(INT64_MAX)) return Error(host::Failure::kInvalid);
  // Growing takes no room on a real disk either (the new bytes are a hole).
  d->node->bytes.resize(length, '\0');
  // Zero serves for every length, because allocated() then falls back to the number of bytes.
  d->node->reserved_end = 0;
  return host::Result{};
}

}  // namespace haldup::testing
