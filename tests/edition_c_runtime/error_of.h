// The run-time error an operation of edition C's layer fails with.
#pragma once

#include <functional>

#include "edition_c/runtime/run_error.h"

namespace haldup::c_runtime {

// The error number `call` fails with, 0 when it does not fail. The run's
// error is taken, so that the next call starts with none.
inline int ErrorOf(const std::function<void()>& call) {
  TakeRunError();
  call();
  std::optional<RuntimeError> error = TakeRunError();
  return error ? error->number : 0;
}

}  // namespace haldup::c_runtime
