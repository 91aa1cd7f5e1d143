// The command tail: how the editions that read one line see their arguments.
#pragma once

#include <span>
#include <string>

namespace haldup::job {

// The arguments (argv[1..]) joined with one blank between them.
std::string CommandTail(std::span<const std::string> args);

}  // namespace haldup::job
