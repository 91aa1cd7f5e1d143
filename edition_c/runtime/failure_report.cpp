#include "edition_c/runtime/failure_report.h"

namespace haldup::c_runtime {

void WriteFailureReport(Console& console, const RuntimeError& error) {
  console.LineBreak();
  console.TextWrite("Error");
  console.NumberWrite(error.number);
  console.TextWrite(" at pgm-ctr:");
  console.NumberWrite(error.location);
}

}  // namespace haldup::c_runtime
