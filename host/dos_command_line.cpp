// DOS: the program's start-up has split the command tail into argv at
// blanks, as a DOS program's start-up does (dos_runtime/program.h); the
// tail itself stays in the run-time's copy of the PSP.
#include <cstring>

#include "dos_runtime/program.h"
#include "host/command_line.h"

namespace haldup::host {

// The start-up's argv lasts as long as the program: the views are of its
// words, which need no copy.
Arguments::Arguments(int argc, char** argv) {
  for (int i = 1; i < argc && count_ < kMost; ++i) views_[count_++] = std::string_view(argv[i], std::strlen(argv[i]));
}

// The tail as DOS handed it over: its blanks, tabs and quotation marks as
// typed (the redirections that COMMAND.COM took out of the line are gone).
CommandTail::CommandTail(int, char**) { Append(dos_runtime::CommandTail()); }

}  // namespace haldup::host
