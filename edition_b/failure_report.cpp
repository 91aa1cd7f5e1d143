#include "edition_b/failure_report.h"

namespace haldup::edition_b {
namespace {

// The code as three decimal digits (it is at most 255).
void AppendCode(ReportLine& line, IoCode code) {
  line.Append(static_cast<char>('0' + code / 100));
  line.Append(static_cast<char>('0' + code / 10 % 10));
  line.Append(static_cast<char>('0' + code % 10));
}

// A place's number as four upper-case hexadecimal digits.
void AppendHex(ReportLine& line, uint16_t value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) line.Append(kDigits[(value >> shift) & 0xF]);
}

}  // namespace

ReportLine FailureReportLine(IoCode code, FailurePlace at) {
  ReportLine line;
  line.Assign("Runtime error ");
  AppendCode(line, code);
  line.Append(" at ");
  AppendHex(line, at.segment);
  line.Append(":");
  AppendHex(line, at.offset);
  line.Append(".\r\n");
  return line;
}

bool FailureReport::Fail(IoCode code, FailurePlace at) {
  // The screen text before it comes out first (the console keeps the order of
  // its streams); the report starts wherever standard output stands, with no
  // line end in front.
  console_.Out(FailureReportLine(code, at));
  return end_.End(code);
}

}  // namespace haldup::edition_b
