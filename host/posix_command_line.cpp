// POSIX: the shell has split the command line already; argv is all there is.
#include "host/command_line.h"

namespace haldup::host {

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

std::string CommandTail(int argc, char** argv) { return CommandTail(Arguments(argc, argv)); }

}  // namespace haldup::host
