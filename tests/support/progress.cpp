/*
 * Turns a count of rows done into a percentage by integer arithmetic, then into an edition's text,
 * then into the bytes of a whole pass, each function calling the one before.
 */
#include "tests/support/progress.h"

#include <cstdint>

namespace haldup::testing {

int ExpectedPercentage(Edition edition, int done, int total) {
  // done × 100 ÷ total = quotient + remainder ÷ total, with 0 <= remainder < total.
  const int64_t scaled = int64_t{done} * 100;
  const int64_t quotient = scaled / total;
  // Doubling the remainder compares it with half of total: 1 of 8 gives quotient 12 and 8 against
  // 8, a tie, so B goes to 13 and C stays at 12.
  const int64_t twice_remainder = 2 * (scaled % total);
  // A truncates, B rounds half up, C half to even.
  bool up = false;
  if (edition == Edition::kB) up = twice_remainder >= total;
  if (edition == Edition::kC) up = twice_remainder > total || (twice_remainder == total && quotient % 2 == 1);
  return static_cast<int>(quotient + (up ? 1 : 0));
}

std::string ExpectedProgressText(Edition edition, int done, int total) {
  const std::string number = std::to_string(ExpectedPercentage(edition, done, total));
  if (edition == Edition::kA) return number + "% ";
  if (edition == Edition::kB) return number + "%";
  return " " + number + " %   ";
}

std::string ExpectedPass(Edition edition, int rows, bool returns) {
  std::string bytes;
  // Zero rows skip the loop, and with it a division by zero.
  for (int done = 1; done <= rows; ++done) {
    if (returns) bytes += '\r';
    bytes += ExpectedProgressText(edition, done, rows);
  }
  return bytes + "\r\n";
}

}  // namespace haldup::testing
