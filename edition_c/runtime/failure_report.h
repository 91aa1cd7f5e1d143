// The failure report that ends a run after a run-time error.
#pragma once

#include "edition_c/runtime/console.h"
#include "edition_c/runtime/run_error.h"

namespace haldup::c_runtime {

// Writes a line break (always, also in column 1, which leaves an empty row),
// then "Error", the error number as number text, " at pgm-ctr:" and the failure
// location as number text; no line break after. Error 53 at 567 gives the row
// "Error 53  at pgm-ctr: 567 ".
void WriteFailureReport(Console& console, const RuntimeError& error);

}  // namespace haldup::c_runtime
