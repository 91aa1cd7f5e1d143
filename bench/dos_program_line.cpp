/*
 * Cuts a command tail at the blank after its first word; both parts are views into the caller's
 * text.
 */
#include "bench/dos_program_line.h"

#include <cstddef>

namespace haldup::bench {

ProgramLine SplitProgramLine(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  size_t end = 0;
  while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
  return {line.substr(0, end), line.substr(end)};
}

}  // namespace haldup::bench
