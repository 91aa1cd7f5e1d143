// What the DOS bench programs that run another program share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace haldup::bench {

// Their command tail: the first word names the program to run, and the rest,
// from the blank after it, is that program's own tail as it is handed over.
struct ProgramLine {
  std::string_view program;  // empty: no program named
  std::string_view tail;
};

ProgramLine SplitProgramLine(std::string_view line);

// The decimal digits of n into `out` (room for 20); their count.
size_t Decimal(uint64_t n, char* out);

}  // namespace haldup::bench
