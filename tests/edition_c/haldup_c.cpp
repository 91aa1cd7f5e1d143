/*
 * Starts haldup-c on a terminal and reduces the screen it leaves to its shown rows, then the last
 * of these to an error number.
 */
#include "tests/edition_c/haldup_c.h"

#include <string_view>

#include "tests/support/editions.h"

namespace haldup::testing {

TerminalRun RunC(const TempDir& dir, const std::vector<std::string>& args, int cols) {
  TerminalOptions options;
  options.rows = 25;
  options.cols = cols;
  options.cwd = dir.path();
  return RunInTerminal(BinaryPath(Edition::kC.program), args, options);
}

std::vector<std::string> ShownRows(const TerminalRun& run) {
  // Only trailing empty rows go; those between shown rows stay, so an index still equals the
  // screen row.
  std::vector<std::string> rows = run.rows;
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

int ReportedError(const TerminalRun& run) {
  std::vector<std::string> rows = ShownRows(run);
  if (rows.empty()) return -1;
  // The whole row is "Error N  at pgm-ctr: L", N and L decimal digits. Parsed
  // by hand: std::regex trips GCC 12's maybe-uninitialized warning under the
  // sanitizers.
  const std::string& row = rows.back();
  constexpr std::string_view kHead = "Error ";
  constexpr std::string_view kMiddle = "  at pgm-ctr: ";
  constexpr const char* kDigits = "0123456789";
  if (!row.starts_with(kHead)) return -1;
  const size_t number_end = row.find_first_not_of(kDigits, kHead.size());
  // No digit after the head, or digits up to the row's end; compare would throw on npos as a
  // position.
  if (number_end == kHead.size() || number_end == std::string::npos) return -1;
  if (row.compare(number_end, kMiddle.size(), kMiddle) != 0) return -1;
  const size_t location = number_end + kMiddle.size();
  // Without the size test a row with no digits after the middle text would pass.
  if (location >= row.size() || row.find_first_not_of(kDigits, location) != std::string::npos) {
    return -1;
  }
  // In "Error 57  at pgm-ctr: 300" number_end is 8, so two characters from 6 give 57.
  return std::stoi(row.substr(kHead.size(), number_end - kHead.size()));
}

}  // namespace haldup::testing
