#include "dos/platform.h"
#include "edition_c/edition_c.h"
#include "edition_c/runtime/runtime.h"
#include "host/command_line.h"
#include "host/console.h"
#include "host/files.h"

int main(int argc, char** argv) {
  haldup::dos::Platform platform{haldup::host::RealFiles(), haldup::host::RealConsole()};
  return haldup::c_runtime::RunProgram(platform, haldup::c_runtime::HostMachineFacts(),
                                       haldup::c_runtime::CommandTail(haldup::host::CommandTail(argc, argv)),
                                       haldup::edition_c::Program);
}
