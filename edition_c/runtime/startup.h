// The start-up of edition C: the machine checks that come before the program's
// first statement, and the facts they read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "dos/error.h"
#include "edition_c/runtime/files.h"
#include "host/sizes.h"

namespace haldup::c_runtime {

// What the start-up checks read about the machine. The real program takes them
// from HostMachineFacts; tests set them to reach each message.
struct MachineFacts {
  int dos_major_version = 3;
  uint64_t memory_available = 0;  // bytes the program could get
  bool coprocessor = true;        // a floating-point unit with a 64-bit significand
  // The longest name the host's file services take, which sizes the fields
  // that the names go to them in (files.h).
  size_t longest_name = kLongestName;
};

// What a run needs beyond its code and its stack, in bytes: everything that
// RunProgram makes before the program's first statement (runtime.h), for
// names of up to `longest_name` bytes: the run-time itself with its tables,
// the string space, the fields of the names and the buffers of the two files
// the program keeps open.
uint64_t MemoryNeeded(size_t longest_name);

// The stack of the program's deepest run, as the host measured it
// (host/sizes.h), and the host's margin kept above it: under a smaller limit
// the memory available is none.
inline constexpr uint64_t kStackNeeded = host::kEditionCStack;
inline constexpr uint64_t kStackMargin = host::kStackMargin;

inline constexpr std::string_view kNeedsDos = "Requires DOS #2.XX/3.XX";
inline constexpr std::string_view kTooBig = dos::kTooBigMessage;
inline constexpr std::string_view kNoCoprocessor = "Missing numeric co-processor";

// The facts of this host (host/machine.h): the DOS version; the longest name
// its file services take (host/sizes.h); the memory available is MemoryNeeded
// when the string space's own memory and the rest from the heap can both be
// had now and the stack's limit is kStackNeeded and kStackMargin at least,
// else 0; whether the coprocessor is there (elsewhere than on DOS always: the
// x87 unit on x86, and on every other CPU the same arithmetic computed with
// integers).
MachineFacts HostMachineFacts();

// The checks in their order: a DOS major version below 2, then less memory than
// MemoryNeeded, then no coprocessor. Yields the message of the first that
// fails, or nothing when the program may start.
std::optional<std::string_view> StartUpRefusal(const MachineFacts& facts);

}  // namespace haldup::c_runtime
