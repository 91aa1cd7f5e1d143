// The command tail of a DOS bench program that runs another program: the
// first word names that program, and the rest, from the blank after it, is
// the program's own tail as it is handed over.
#pragma once

#include <string_view>

namespace haldup::bench {

struct ProgramLine {
  std::string_view program;  // empty: no program named
  std::string_view tail;
};

ProgramLine SplitProgramLine(std::string_view line);

}  // namespace haldup::bench
