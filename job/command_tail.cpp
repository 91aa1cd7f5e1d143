/*
 * Joins the arguments into one line; blanks inside an argument stay unquoted, so its boundaries
 * are lost.
 */
#include "job/command_tail.h"

namespace haldup::job {

std::string CommandTail(std::span<const std::string> args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  return tail;
}

}  // namespace haldup::job
