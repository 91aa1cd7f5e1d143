// The room the system gives the program's stack.
#pragma once

#include <cstdint>

namespace haldup::host {

// The stack's size limit in bytes (the soft limit that `ulimit -s` sets); the
// largest value when there is none, and on a host that fixes the stack's size
// when the program is linked (Windows).
uint64_t StackLimit();

}  // namespace haldup::host
