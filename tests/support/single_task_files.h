// A host with no links, one user and one program at a time, as DOS is, over
// another host's files (memory files, as a rule): every part of the seam that
// only a host with links or other programs has answers "not here"
// (host/files.h), and names take `\` as well as `/` between folders.
//
// - Stat tells no identity and no link; SameName is the host's whole answer
//   to whether two names are one file: the names as the files below take them
//   (`\` as `/`, a leading "./" dropped) are equal.
// - LockRun gives the turn at once and holds nothing; Unlock does nothing.
//   Both are counted.
// - ResolveLink answers kNotSupported: every name is its own file.
// - Separators() is "\\/": a name reaches the files below with each `\` made
//   a `/`.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "host/files_wrapper.h"

namespace haldup::testing {

class SingleTaskFiles final : public host::FileSystemWrapper {
 public:
  explicit SingleTaskFiles(host::FileSystem& files) : FileSystemWrapper(files) {}

  int lock_runs = 0;
  int unlocks = 0;

  // The name as the files below take it: each `\` a `/`.
  static std::string Below(std::string_view name) {
    std::string below(name);
    for (char& c : below) {
      if (c == '\\') c = '/';
    }
    return below;
  }

  host::Result Open(std::string_view name, host::OpenOf of) override { return FileSystemWrapper::Open(Below(name), of); }
  host::Result Create(std::string_view name, host::NewFile kind) override {
    return FileSystemWrapper::Create(Below(name), kind);
  }
  host::Result OpenOrCreate(std::string_view name, host::NewFile kind) override {
    return FileSystemWrapper::OpenOrCreate(Below(name), kind);
  }
  host::Result Remove(std::string_view name) override { return FileSystemWrapper::Remove(Below(name)); }
  host::Result RenameNoReplace(std::string_view from, std::string_view to) override {
    return FileSystemWrapper::RenameNoReplace(Below(from), Below(to));
  }
  std::string_view Separators() override { return "\\/"; }
  bool SameName(std::string_view a, std::string_view b) override { return Key(a) == Key(b); }
  host::Result Stat(std::string_view name, host::FileInfo* info) override {
    const host::Result r = FileSystemWrapper::Stat(Below(name), info);
    info->has_identity = false;
    info->is_link = false;
    return r;
  }
  host::Result LockRun(std::string_view, std::string_view, std::string_view) override {
    ++lock_runs;
    return host::Result{kTurn};
  }
  host::Result Unlock(int64_t lock) override {
    ++unlocks;
    return lock == kTurn ? host::Result{} : host::Result{-1, host::Failure::kBadHandle};
  }
  host::Result ResolveLink(std::string_view, std::span<char>) override {
    return host::Result{-1, host::Failure::kNotSupported};
  }

 private:
  // The handle of every turn.
  static constexpr int64_t kTurn = 1;

  static std::string Key(std::string_view name) {
    std::string key = Below(name);
    while (key.size() > 2 && key.compare(0, 2, "./") == 0) key.erase(0, 2);
    return key;
  }
};

}  // namespace haldup::testing
