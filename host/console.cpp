#include "host/console.h"

#include <chrono>

namespace haldup::host {

int64_t Console::Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace haldup::host
