// The room the system gives the program's stack.
#pragma once

#include <cstdint>

namespace haldup::host {

// The stack's size limit in bytes (the soft limit that `ulimit -s` sets); the
// largest value when there is none, and on a host that fixes the stack's size
// when the program is linked (Windows). On DOS, whose programs carry their
// stack in their data segment, the bytes of that stack (from its bottom to
// SP at the start).
uint64_t StackLimit();

}  // namespace haldup::host
