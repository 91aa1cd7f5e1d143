// The program's command line, as the host delivers it.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace haldup::host {

// The arguments after the program's name, as the host's C run-time splits the
// command line, with no wildcard expanded: argv[1..] on POSIX hosts; on Windows
// the run-time's split of the command line, in the console's code page.
std::vector<std::string> Arguments(int argc, char** argv);

// The command tail: the text that followed the program's name, as DOS hands it
// to a program. POSIX hosts keep no such text: there it is argv[1..] joined with
// one blank. On Windows it is the raw command line after the program's name
// (blanks and quotation marks as typed), in the console's code page.
std::string CommandTail(int argc, char** argv);

// The command tail of an argument list, as a POSIX host makes it: the
// arguments joined with one blank between them.
std::string CommandTail(std::span<const std::string> args);

}  // namespace haldup::host
