// Edition B's console text, straight to the screen at the cursor (never to
// standard output), in the terminal's colours with blinking off.
//
// Before each output the screen acts on a pending break (Ctrl-C): typed input is
// discarded, "^C" and a line end are shown, and the run ends with
// kBreakStatus (run_end.h) and no further output. It does so after each output
// too, so that a break that comes while a write waits (a terminal or pipe that
// does not read) is acted on as soon as the write returns or is cut short.
// Every call that shows text yields false when a break ended the run there,
// true when the run goes on.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/screen.h"
#include "edition_b/run_end.h"
#include "host/console.h"

namespace haldup::edition_b {

inline constexpr int kBreakStatus = 255;

// The progress percentage: done x 100 / total rounded to the nearest integer,
// halves up. Requires 0 < done <= total <= 32768.
int ProgressPercentage(int32_t done, int32_t total);

class Screen {
 public:
  Screen(host::Console& console, RunEnd& end);

  // The seven lines of the usage screen, each after a blank and followed by a
  // line end, the name line's name in backquotes.
  [[nodiscard]] bool Usage();
  // Back to column 1 of the cursor's row, then the percentage and "%".
  [[nodiscard]] bool Progress(int32_t done, int32_t total);
  // A message at the cursor, followed by a line end.
  [[nodiscard]] bool Message(std::string_view text);
  [[nodiscard]] bool LineEnd();
  // Acts on a break that is pending, as the next text on the screen would
  // (a break that comes while the run waits for something else than output,
  // or during a file operation that no text follows); writes nothing when
  // none is.
  [[nodiscard]] bool ActOnPendingBreak();
  // Writes what the console holds back: the text shows now.
  [[nodiscard]] bool Flush() {
    screen_.Flush();
    return ActOnBreak();
  }

 private:
  [[nodiscard]] bool BeforeOutput();
  [[nodiscard]] bool ActOnBreak();
  bool EndOnBreak();

  host::Console& console_;
  RunEnd& end_;
  dos::Screen screen_;
  bool started_ = false;
};

}  // namespace haldup::edition_b
