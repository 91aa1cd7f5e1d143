/*
 * Gathers the arguments, binds the host's real files and console into a platform, and returns the
 * run's status.
 */
#include <string>
#include <vector>

#include "edition_a/edition_a.h"
#include "host/command_line.h"
#include "host/console.h"
#include "host/files.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = haldup::host::Arguments(argc, argv);
  haldup::dos::Platform platform{haldup::host::RealFiles(), haldup::host::RealConsole()};
  return haldup::edition_a::Run(platform, args);
}
