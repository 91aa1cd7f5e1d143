// A host::FileSystem that passes every call on and writes down what it was: the kind,
// the name it acts on (for descriptor calls, the name the descriptor was opened
// under; for the run's turn, its temp name; none for the release of the turn),
// whether a fault of the wrapped FaultFiles fired during it, and, when asked,
// every file's bytes just before the call.
//
// Stacked as  edition -> TraceFiles -> FaultFiles -> MemoryFiles,  it sees each
// call the edition makes, faulted or not, in order; SameName, which FaultFiles
// has no kind for since it cannot fail, passes on unrecorded.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/files_wrapper.h"
#include "tests/support/fault_files.h"
#include "tests/support/memory_files.h"

namespace haldup::testing {

struct TracedCall {
  Op op;
  int nth;           // 1-based among the calls of this kind
  std::string name;  // the name acted on ("" for an unknown descriptor)
  std::string to;    // the new name of a rename
  bool faulted = false;
  // Every file's bytes just before the call (only when snapshots are on).
  std::optional<std::map<std::string, std::string>> before;
};

class TraceFiles final : public host::FileSystemWrapper {
 public:
  TraceFiles(FaultFiles& inner, const MemoryFiles& disk, bool snapshots)
      : FileSystemWrapper(inner), inner_(inner), disk_(disk), snapshots_(snapshots) {}

  const std::vector<TracedCall>& calls() const { return calls_; }
  // Index of the first call during which a fault fired, if any.
  std::optional<size_t> first_faulted() const;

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
  host::Result LockRun(std::string_view source, std::string_view target, std::string_view temp) override;
  host::Result Unlock(int64_t lock) override;
  host::Result ResolveLink(std::string_view name, std::span<char> file) override;

 private:
  // Writes the call down before it runs; Finish marks whether it faulted.
  size_t Begin(Op op, std::string_view name, std::string_view to = "");
  void Finish(size_t index, int fired_before);
  // Makes the call between Begin and Finish.
  template <typename Call>
  host::Result Traced(Op op, std::string_view name, Call call, std::string_view to = "") {
    const int fired = inner_.fired();
    const size_t index = Begin(op, name, to);
    host::Result r = call();
    Finish(index, fired);
    return r;
  }
  std::string NameOf(int fd) const;

  FaultFiles& inner_;
  const MemoryFiles& disk_;
  bool snapshots_;
  std::vector<TracedCall> calls_;
  std::array<int, static_cast<size_t>(Op::kCount)> counts_{};
  std::map<int, std::string> descriptors_;
};

}  // namespace haldup::testing
