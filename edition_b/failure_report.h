// The failure report: how a failing file operation ends a run.
//
// Every file operation is tested as soon as it returns. At the first failure the
// run writes one line to standard output,
//   "Runtime error NNN at SSSS:OOOO." CR LF
// (the failure code as three decimal digits, then the place that detected the
// failure as two four-digit upper-case hexadecimal numbers), does nothing more,
// and ends with the failure code as its exit status.
#pragma once

#include <cstdint>

#include "edition_b/record_file.h"
#include "edition_b/run_end.h"
#include "host/console.h"
#include "job/text_field.h"

namespace haldup::edition_b {

// A place in the program that detects failures, with its fixed location pair.
struct FailurePlace {
  uint16_t segment;
  uint16_t offset;
};

// Every place that detects a failure, each with its own pair.
namespace place {
// Clearing the temp name (before the first pass and after each pass).
inline constexpr FailurePlace kClearCreate{0x0000, 0x0044};
inline constexpr FailurePlace kClearWrite{0x0000, 0x0061};
inline constexpr FailurePlace kClearClose{0x0000, 0x0075};
inline constexpr FailurePlace kClearDelete{0x0000, 0x0089};
// The header step of the scaling pass.
inline constexpr FailurePlace kOpenSource{0x0000, 0x00C6};
inline constexpr FailurePlace kSourceSize{0x0000, 0x00DA};
inline constexpr FailurePlace kSeekHeader{0x0000, 0x0103};
inline constexpr FailurePlace kReadHeader{0x0000, 0x011C};
inline constexpr FailurePlace kCreateTarget{0x0000, 0x0233};
inline constexpr FailurePlace kWriteTargetHeader{0x0000, 0x024C};
inline constexpr FailurePlace kCloseNewTarget{0x0000, 0x0260};
inline constexpr FailurePlace kDeleteNewTarget{0x0000, 0x0274};
inline constexpr FailurePlace kRecreateTarget{0x0000, 0x028D};
inline constexpr FailurePlace kRewriteTargetHeader{0x0000, 0x02A6};
inline constexpr FailurePlace kCloseSourceAfterHeader{0x0000, 0x02BA};
inline constexpr FailurePlace kCloseTargetAfterHeader{0x0000, 0x02CE};
inline constexpr FailurePlace kReopenSource{0x0000, 0x02EB};
inline constexpr FailurePlace kReopenTarget{0x0000, 0x0308};
inline constexpr FailurePlace kSeekPixelData{0x0000, 0x0324};
// The halving rows.
inline constexpr FailurePlace kHalvingSeekFirst{0x0000, 0x0369};
inline constexpr FailurePlace kHalvingReadFirst{0x0000, 0x039A};
inline constexpr FailurePlace kHalvingSeekSecond{0x0000, 0x03E1};
inline constexpr FailurePlace kHalvingReadSecond{0x0000, 0x0412};
inline constexpr FailurePlace kHalvingWrite{0x0000, 0x04C5};
inline constexpr FailurePlace kHalvingRowEnd{0x0000, 0x04E0};
// The doubling rows.
inline constexpr FailurePlace kDoublingSeek{0x0000, 0x0556};
inline constexpr FailurePlace kDoublingRead{0x0000, 0x0587};
inline constexpr FailurePlace kDoublingWriteFirst{0x0000, 0x0615};
inline constexpr FailurePlace kDoublingWriteSecond{0x0000, 0x064E};
inline constexpr FailurePlace kDoublingRowEnd{0x0000, 0x0669};
// The end of the scaling pass.
inline constexpr FailurePlace kCloseSource{0x0000, 0x06B4};
inline constexpr FailurePlace kCloseTarget{0x0000, 0x06C8};
// The pipeline.
inline constexpr FailurePlace kRenameTarget{0x0000, 0x07A2};
inline constexpr FailurePlace kFinalRename{0x0000, 0x0801};
}  // namespace place

// The report line for a failure code and place, CR LF included.
using ReportLine = job::TextField<40>;
ReportLine FailureReportLine(IoCode code, FailurePlace at);

class FailureReport {
 public:
  FailureReport(host::Console& console, RunEnd& end) : console_(console), end_(end) {}

  // True when code is 0; otherwise ends the run with the report (false).
  [[nodiscard]] bool Check(IoCode code, FailurePlace at) {
    if (code != kIoOk) [[unlikely]] return Fail(code, at);
    return true;
  }
  // Writes the report to standard output and ends the run with the code as its
  // exit status; yields false.
  bool Fail(IoCode code, FailurePlace at);

 private:
  host::Console& console_;
  RunEnd& end_;
};

}  // namespace haldup::edition_b
