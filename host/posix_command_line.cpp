// POSIX: the shell has split the command line already; argv is all there is.
#include <cstring>

#include "host/command_line.h"

namespace haldup::host {

// argv lasts as long as the program: the views are of its text, which needs
// no copy.
Arguments::Arguments(int argc, char** argv) {
  for (int i = 1; i < argc && count_ < kMost; ++i) views_[count_++] = std::string_view(argv[i], std::strlen(argv[i]));
}

CommandTail::CommandTail(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (i > 1) Append(" ");
    Append(std::string_view(argv[i], std::strlen(argv[i])));
  }
}

}  // namespace haldup::host
