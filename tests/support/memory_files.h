// A host::FileSystem that keeps every file in memory: a map of names to byte strings,
// with descriptors, for fast fault sweeps and for the fuzzers.
//
// It keeps the contract of host/files.h as the POSIX files do:
// - Open of a missing name is ENOENT; of a directory EISDIR. Create of a
//   directory is EISDIR, and in a directory that does not exist ENOENT.
//   OpenOrCreate opens an existing file as it is and creates a missing one, in
//   one step (nothing can come between its look and its act).
// - Read moves up to n bytes from the descriptor's position (fewer at the end);
//   Write stores n bytes at the position, filling a gap with zeros, except that
//   past `capacity` bytes in all files together the disk is full: the write
//   stores what fits and returns that short count, with no error.
// - Reserve holds disk space for a range of a file without changing its
//   length, as a file system that allocates ahead does: the space reserved
//   beyond the file's end counts against `capacity`, so that a later write
//   there cannot find the disk full; a reservation the disk has not the room
//   for fails with ENOSPC and reserves nothing. Truncate sets the length
//   (filling with zeros when it grows) and gives back the space reserved beyond
//   the new end; so does Create, which empties the file. With can_reserve
//   false, Reserve fails with EOPNOTSUPP, as on a file system without the call.
// - A descriptor keeps its file's bytes after the name is removed or renamed.
// - Remove of a directory is EISDIR; RenameNoReplace fails with EEXIST when the
//   new name exists and with ENOENT when the old one, or the new one's
//   directory, does not.
// - Stat reports a missing name as exists = false with no error; each file has
//   its own inode, which a rename keeps; writable follows the file's flag.
// - At most `max_descriptors` descriptors are open at once (EMFILE beyond).
// - There are no links (ResolveLink yields the name itself) and no other
//   processes (LockRun grants every lock at once).
// - Files have no rights beyond the writable flag: every kind of new file
//   (host::NewFile) is made alike. Open with OpenOf::kMovedHere finds only the
//   file that RenameNoReplace last moved to the name (kAccessDenied otherwise).
//
// Names are taken as given, except that a leading "./" is dropped; a name's
// directory is the part before its last "/", and "." always exists.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "host/files.h"

namespace haldup::testing {

class MemoryFiles final : public host::FileSystem {
 public:
  MemoryFiles() = default;
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  // Test set-up and inspection. Put creates or replaces a file.
  void Put(const std::string& name, std::string bytes, bool writable = true);
  void AddDirectory(const std::string& name);
  bool Exists(const std::string& name) const;
  // The file's bytes ("" when there is none).
  std::string Get(const std::string& name) const;
  // Every file by name, with its bytes.
  std::map<std::string, std::string> Snapshot() const;
  int open_descriptors() const { return static_cast<int>(descriptors_.size()); }

  uint64_t capacity = uint64_t{1} << 32;
  int max_descriptors = 64;
  // false: a file system without reservations (Reserve fails with EOPNOTSUPP).
  bool can_reserve = true;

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
  // A name's directory is the part before its last "/" (`\` is an ordinary
  // character, as on a POSIX host).
  std::string_view Separators() override { return "/"; }
  bool SameName(std::string_view a, std::string_view b) override { return a == b; }
  host::Result Stat(std::string_view name, host::FileInfo* info) override;
  host::Result Reserve(int fd, uint64_t offset, uint64_t length) override;
  host::Result Truncate(int fd, uint64_t length) override;
  host::Result LockRun(std::string_view, std::string_view, std::string_view) override {
    return host::Result{0};
  }
  host::Result Unlock(int64_t) override { return host::Result{}; }
  host::Result ResolveLink(std::string_view name, std::span<char> file) override {
    if (name.size() > file.size()) return host::Result{-1, host::Failure::kNameTooLong};
    name.copy(file.data(), name.size());
    return host::Result{static_cast<int64_t>(name.size())};
  }

  // The disk space a file takes: its bytes, or up to the end of what was
  // reserved for it when that lies beyond them.
  uint64_t Allocated(const std::string& name) const;

 private:
  struct Node {
    std::string bytes;
    bool writable = true;
    uint64_t inode = 0;
    uint64_t reserved_end = 0;  // space is held for every byte below this offset
    uint64_t allocated() const { return std::max<uint64_t>(bytes.size(), reserved_end); }
  };
  struct Descriptor {
    std::shared_ptr<Node> node;
    uint64_t position = 0;
  };

  static std::string Key(std::string_view name);
  bool DirectoryExists(const std::string& key) const;
  bool ParentExists(const std::string& key) const;
  uint64_t Used() const;
  uint64_t Room() const;
  host::Result Adopt(std::shared_ptr<Node> node);
  Descriptor* Find(int fd);

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> directories_;
  std::map<int, Descriptor> descriptors_;
  // The inode that RenameNoReplace last moved to each name.
  std::map<std::string, uint64_t> moved_here_;
  int next_fd_ = 3;
  uint64_t next_inode_ = 1;
};

}  // namespace haldup::testing
