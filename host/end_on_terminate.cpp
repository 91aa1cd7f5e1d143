#include "host/end_on_terminate.h"

#include <exception>

#include "host/console.h"
#include "host/holding_console.h"

// DOS: the program's own run-time ends each fault that a hosted C++ run-time
// would take to std::terminate (a plain `new` without memory among them)
// through the handler set here (dos_runtime/program.h).
#ifdef HALDUP_HOST_DOS
#include "dos_runtime/program.h"
#else
#include <cstdlib>
#endif

namespace haldup::host {
namespace {

std::string_view last_text;
TextPlace last_place = TextPlace::kScreen;
int last_status = 0;

[[noreturn]] void ShowAndExit() {
  // The program's console, so that the text it holds comes first.
  Console& console = ProgramConsole();
  if (last_place == TextPlace::kStandardOutput) {
    console.Out(last_text);
  } else if (console.HasTerminal()) {
    // A text that ends its line: the text, then the screen's line end.
    constexpr std::string_view kLineEnd = "\r\n";
    if (last_text.ends_with(kLineEnd)) {
      console.ScreenText(last_text.substr(0, last_text.size() - kLineEnd.size()));
      console.ScreenEndLine();
    } else {
      console.ScreenText(last_text);
    }
  } else {
    console.Err(last_text);
  }
  console.Flush();
#ifdef HALDUP_HOST_DOS
  dos_runtime::Exit(static_cast<uint8_t>(last_status));
#else
  std::_Exit(last_status);
#endif
}

}  // namespace

void EndOnTerminate(std::string_view text, TextPlace place, int status) {
  last_text = text;
  last_place = place;
  last_status = status;
  std::set_terminate(ShowAndExit);
}

}  // namespace haldup::host
