#include "host/stack.h"

#include <limits>

#ifndef _WIN32
#include <sys/resource.h>

#include "host/posix_system_calls.h"
#endif

namespace haldup::host {

uint64_t StackLimit() {
#ifdef _WIN32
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
