#include "edition_c/runtime/startup.h"

#include <memory>
#include <new>

#include "host/stack.h"

namespace haldup::c_runtime {
namespace {

// dos/ reproduces the file and console services of DOS 3.
constexpr int kHostDosVersion = 3;
constexpr int kOldestDosVersion = 2;

}  // namespace

MachineFacts HostMachineFacts() {
  MachineFacts facts;
  facts.dos_major_version = kHostDosVersion;
  const uint64_t needed = MemoryNeeded(facts.longest_name);
  std::unique_ptr<uint8_t[]> probe(new (std::nothrow) uint8_t[needed]);
  // Too little stack is too little memory: the same message, before any file.
  facts.memory_available = probe && host::StackLimit() >= kStackNeeded + kStackMargin ? needed : 0;
  facts.coprocessor = true;  // the x87 unit, or the same arithmetic in integers (numbers.h)
  return facts;
}

std::optional<std::string_view> StartUpRefusal(const MachineFacts& facts) {
  if (facts.dos_major_version < kOldestDosVersion) return kNeedsDos;
  if (facts.memory_available < MemoryNeeded(facts.longest_name)) return kTooBig;
  if (!facts.coprocessor) return kNoCoprocessor;
  return std::nullopt;
}

}  // namespace haldup::c_runtime
