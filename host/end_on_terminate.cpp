#include "host/end_on_terminate.h"

#include <cstdlib>
#include <exception>

#include "host/console.h"
#include "host/holding_console.h"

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
  std::_Exit(last_status);
}

}  // namespace

void EndOnTerminate(std::string_view text, TextPlace place, int status) {
  last_text = text;
  last_place = place;
  last_status = status;
  std::set_terminate(ShowAndExit);
}

}  // namespace haldup::host
