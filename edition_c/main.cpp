#include <string>
#include <vector>

#include "edition_c/edition_c.h"
#include "host/console.h"
#include "host/files.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  haldup::dos::Platform platform{haldup::host::RealFiles(), haldup::host::RealConsole()};
  return haldup::edition_c::Run(platform, args);
}
