#include "host/stack.h"

#include <limits>

#if defined(HALDUP_HOST_DOS)
#include "dos_runtime/program.h"
#elif !defined(_WIN32)
#include <sys/resource.h>

#include "host/posix_system_calls.h"
#endif

namespace haldup::host {

uint64_t StackLimit() {
#if defined(HALDUP_HOST_DOS)
  // The stack is a fixed part of the data segment, sized when the program is
  // linked (dos_runtime/dos.ld); DOS sets no limit of its own.
  return dos_runtime::StackBytes();
#elif defined(_WIN32)
  return std::numeric_limits<uint64_t>::max();
#else
  struct rlimit limit {};
  if (posix::Sys().getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::numeric_limits<uint64_t>::max();
  }
  return static_cast<uint64_t>(limit.rlim_cur);
#endif
}

}  // namespace haldup::host
