#include "dos/error.h"
#include "edition_c/edition_c.h"
#include "host/command_line.h"
#include "host/console.h"
#include "host/end_on_terminate.h"
#include "host/files.h"
#include "host/holding_console.h"

int main(int argc, char** argv) {
  // Too little memory for the run time itself: the text and status of the
  // run's own memory check, not an abort.
  haldup::host::EndOnTerminate(haldup::dos::kTooBigMessage, haldup::host::TextPlace::kScreen, 0);
  static const haldup::host::CommandTail tail(argc, argv);
  // The console text is held back and written in few pieces (at the latest
  // as the program exits).
  haldup::dos::Platform platform{haldup::host::RealFileSystem(), haldup::host::ProgramConsole()};
  return haldup::edition_c::RunCommandTail(platform, tail.view());
}
