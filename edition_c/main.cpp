#include "dos/platform.h"
#include "edition_c/edition_c.h"
#include "edition_c/runtime/runtime.h"
#include "host/console.h"
#include "host/files.h"
#include "host/holding_console.h"

int main(int argc, char** argv) {
  // The console text is held back and written in few pieces (at the latest
  // when the console goes, after the run).
  haldup::host::HoldingConsole console(haldup::host::RealConsole());
  haldup::dos::Platform platform{haldup::host::RealFiles(), console};
  return haldup::c_runtime::RunProgram(platform, haldup::c_runtime::HostMachineFacts(),
                                       haldup::c_runtime::CommandTail(argc, argv),
                                       haldup::edition_c::Program);
}
