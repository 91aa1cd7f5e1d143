// A host FileSystem that passes every call on to another one.
//
// Test doubles derive from it and override only the calls they change (fail,
// count, trace): every other call reaches the wrapped files exactly as the
// program made it, so that a double never turns off a path that real runs take
// (reserving disk space, opening or creating in one call).
#pragma once

#include <span>
#include <string_view>

#include "host/files.h"

namespace haldup::host {

class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  FileSystem& target() const { return target_; }

  Result Open(std::string_view name, OpenOf of) override { return target_.Open(name, of); }
  Result Create(std::string_view name, NewFile kind) override { return target_.Create(name, kind); }
  Result OpenOrCreate(std::string_view name, NewFile kind) override {
    return target_.OpenOrCreate(name, kind);
  }
  Result Read(int fd, void* buffer, size_t n) override { return target_.Read(fd, buffer, n); }
  Result Write(int fd, const void* buffer, size_t n) override { return target_.Write(fd, buffer, n); }
  Result Seek(int fd, uint64_t offset) override { return target_.Seek(fd, offset); }
  Result Size(int fd) override { return target_.Size(fd); }
  Result Close(int fd) override { return target_.Close(fd); }
  Result Remove(std::string_view name) override { return target_.Remove(name); }
  Result RenameNoReplace(std::string_view from, std::string_view to) override {
    return target_.RenameNoReplace(from, to);
  }
  std::string_view Separators() override { return target_.Separators(); }
  bool SameName(std::string_view a, std::string_view b) override { return target_.SameName(a, b); }
  Result Stat(std::string_view name, FileInfo* info) override { return target_.Stat(name, info); }
  Result Reserve(int fd, uint64_t offset, uint64_t length) override {
    return target_.Reserve(fd, offset, length);
  }
  Result Truncate(int fd, uint64_t length) override { return target_.Truncate(fd, length); }
  Result LockRun(std::string_view source, std::string_view target, std::string_view temp) override {
    return target_.LockRun(source, target, temp);
  }
  Result Unlock(int64_t lock) override { return target_.Unlock(lock); }
  Result ResolveLink(std::string_view name, std::span<char> file) override {
    return target_.ResolveLink(name, file);
  }

 private:
  FileSystem& target_;
};

}  // namespace haldup::host
