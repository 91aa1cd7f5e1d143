#include <string>

#include "edition_c/edition_c.h"
#include "host/command_line.h"
#include "host/console.h"
#include "host/files.h"

int main(int argc, char** argv) {
  std::string tail = haldup::host::CommandTail(argc, argv);
  haldup::dos::Platform platform{haldup::host::RealFiles(), haldup::host::RealConsole()};
  return haldup::edition_c::RunCommandTail(platform, tail);
}
