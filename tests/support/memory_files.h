// A host::Files that keeps every file in memory: a map of names to byte strings,
// with descriptors, for fast fault sweeps and for the fuzzers.
//
// It keeps the contract of host/files.h as the POSIX files do:
// - Open of a missing name is ENOENT; of a directory EISDIR. Create of a
//   directory is EISDIR, and in a directory that does not exist ENOENT.
// - Read moves up to n bytes from the descriptor's position (fewer at the end);
//   Write stores n bytes at the position, filling a gap with zeros, except that
//   past `capacity` bytes in all files together the disk is full: the write
//   stores what fits and returns that short count, with no error.
// - A descriptor keeps its file's bytes after the name is removed or renamed.
// - Remove of a directory is EISDIR; RenameNoReplace fails with EEXIST when the
//   new name exists and with ENOENT when the old one, or the new one's
//   directory, does not.
// - Stat reports a missing name as exists = false with no error; each file has
//   its own inode, which a rename keeps; writable follows the file's flag.
// - At most `max_descriptors` descriptors are open at once (EMFILE beyond).
//
// Names are taken as given, except that a leading "./" is dropped; a name's
// directory is the part before its last "/", and "." always exists.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "host/files.h"

namespace haldup::testing {

class MemoryFiles final : public host::Files {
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

  host::Result Open(const std::string& name) override;
  host::Result Create(const std::string& name) override;
  host::Result Read(int fd, void* buffer, size_t n) override;
  host::Result Write(int fd, const void* buffer, size_t n) override;
  host::Result Seek(int fd, uint64_t offset) override;
  host::Result Size(int fd) override;
  host::Result Close(int fd) override;
  host::Result Remove(const std::string& name) override;
  host::Result RenameNoReplace(const std::string& from, const std::string& to) override;
  host::Result Stat(const std::string& name, host::FileInfo* info) override;

 private:
  struct Node {
    std::string bytes;
    bool writable = true;
    uint64_t inode = 0;
  };
  struct Descriptor {
    std::shared_ptr<Node> node;
    uint64_t position = 0;
  };

  static std::string Key(const std::string& name);
  bool DirectoryExists(const std::string& key) const;
  bool ParentExists(const std::string& key) const;
  uint64_t Used() const;
  host::Result Adopt(std::shared_ptr<Node> node);
  Descriptor* Find(int fd);

  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> directories_;
  std::map<int, Descriptor> descriptors_;
  int next_fd_ = 3;
  uint64_t next_inode_ = 1;
};

}  // namespace haldup::testing
