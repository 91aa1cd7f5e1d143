#include "edition_c/runtime/startup.h"

#include <memory>
#include <new>

#include "host/machine.h"
#include "host/sizes.h"
#include "host/stack.h"
#include "host/string_arena.h"

namespace haldup::c_runtime {
namespace {

constexpr int kOldestDosVersion = 2;

}  // namespace

MachineFacts HostMachineFacts() {
  MachineFacts facts;
  facts.dos_major_version = host::DosMajorVersion();
  if (host::kLongestName < facts.longest_name) facts.longest_name = host::kLongestName;
  // The string space's arena and place table are memory of their own
  // (host/string_arena.h), the rest
  // comes from the heap: both are tried now and given back.
  const uint64_t needed = MemoryNeeded(facts.longest_name);
  const uint64_t from_heap = needed - StringSpace::kOwnMemory;
  const host::Arena arena = host::MakeArena(kStringSpaceSize);
  const host::Arena places = host::MakeArena(StringSpace::kPlaceTableBytes);
  std::unique_ptr<uint8_t[]> probe(new (std::nothrow) uint8_t[static_cast<size_t>(from_heap)]);
  const bool had = arena.base != 0 && places.base != 0 && probe != nullptr;
  probe.reset();
  host::FreeArena(places);
  host::FreeArena(arena);
  // Too little stack is too little memory: the same message, before any file.
  facts.memory_available = had && host::StackLimit() >= kStackNeeded + kStackMargin ? needed : 0;
  facts.coprocessor = host::HasCoprocessor();
  return facts;
}

std::optional<std::string_view> StartUpRefusal(const MachineFacts& facts) {
  if (facts.dos_major_version < kOldestDosVersion) return kNeedsDos;
  if (facts.memory_available < MemoryNeeded(facts.longest_name)) return kTooBig;
  if (!facts.coprocessor) return kNoCoprocessor;
  return std::nullopt;
}

}  // namespace haldup::c_runtime
