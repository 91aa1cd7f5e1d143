#include "edition_b/failure_report.h"

#include <cstdio>

namespace haldup::edition_b {

std::string FailureReportLine(IoCode code, FailurePlace at) {
  char line[48];
  int n = std::snprintf(line, sizeof line, "Runtime error %03u at %04X:%04X.\r\n", unsigned{code},
                        unsigned{at.segment}, unsigned{at.offset});
  return std::string(line, static_cast<size_t>(n));
}

bool FailureReport::Fail(IoCode code, FailurePlace at) {
  // The screen text before it comes out first (the console keeps the order of
  // its streams); the report starts wherever standard output stands, with no
  // line end in front.
  console_.Out(FailureReportLine(code, at));
  return end_.End(code);
}

}  // namespace haldup::edition_b
