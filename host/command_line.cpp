// What every host shares of the command line.
#include "host/command_line.h"

namespace haldup::host {

std::string CommandTail(std::span<const std::string> args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  return tail;
}

}  // namespace haldup::host
