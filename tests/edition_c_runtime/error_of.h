// The run-time error an operation of edition C's layer fails with.
#pragma once

#include <functional>

#include "edition_c/runtime/run_error.h"

namespace haldup::c_runtime {

// The error number `call` fails with, 0 when it does not fail.
inline int ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

}  // namespace haldup::c_runtime
