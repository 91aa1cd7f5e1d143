/*
 * Runs edition B on the host's real files and console.
 */
#include <string>
#include <vector>

#include "edition_b/edition_b.h"
#include "host/console.h"
#include "host/files.h"

int main(int argc, char** argv) {
  // Skips argv[0], since Run joins every element into the command tail.
  std::vector<std::string> args(argv + 1, argv + argc);
  haldup::dos::Platform platform{haldup::host::RealFiles(), haldup::host::RealConsole()};
  return haldup::edition_b::Run(platform, args);
}
