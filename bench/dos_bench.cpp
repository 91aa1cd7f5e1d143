/*
 * Cuts a command tail into a program name and that program's own tail, and turns a number into
 * decimal text.
 */
#include "bench/dos_bench.h"

#include <cstddef>

namespace haldup::bench {

ProgramLine SplitProgramLine(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  size_t end = 0;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  return {line.substr(0, end), line.substr(end)};
}

size_t Decimal(uint64_t n, char* out) {
  // Twenty digits hold the largest 64-bit value, 18446744073709551615.
  char digits[20];
  size_t k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  for (size_t i = 0; i < k; ++i) out[i] = digits[k - 1 - i];
  return k;
}

}  // namespace haldup::bench
