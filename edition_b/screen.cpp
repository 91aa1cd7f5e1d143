/*
 * Puts progress, messages and usage text on the screen, polling for a break around each output.
 * The calls that write text go through BeforeOutput, which turns blinking off once and polls the
 * console, and they poll again after writing. A break found at either point leads to EndOnBreak,
 * which does not return, so callers have no result to test.
 */
#include "edition_b/screen.h"

#include <array>
#include <charconv>
#include <string>

#include "edition_b/run_end.h"
#include "job/texts.h"

namespace haldup::edition_b {
namespace {

constexpr std::string_view kBreakEcho = "^C";

}  // namespace

// Adding half the divisor before the truncating division rounds halves up: 1 of 8 gives 208 / 16 =
// 13. At the largest total the numerator stays near 6.6 million, well inside 32 bits.
int ProgressPercentage(int32_t done, int32_t total) { return (200 * done + total) / (2 * total); }

Screen::Screen(host::Console& console) : console_(console), screen_(console) {}

void Screen::BeforeOutput() {
  if (!started_) {
    started_ = true;
    screen_.BlinkOff();  // the colours stay the terminal's
  }
  ActOnBreak();
}

void Screen::ActOnBreak() {
  if (console_.TakeBreak()) EndOnBreak();
}

void Screen::ActOnPendingBreak() {
  if (!console_.TakeBreak()) return;  // nothing shown: the screen is as it was
  // EndOnBreak writes without going through BeforeOutput, so blinking must go off here when no
  // text has been shown yet.
  if (!started_) {
    started_ = true;
    screen_.BlinkOff();
  }
  EndOnBreak();
}

void Screen::EndOnBreak() {
  console_.DiscardInput();
  screen_.Write(kBreakEcho);
  screen_.LineBreak();
  EndRun(kBreakStatus);
}

void Screen::Usage() {
  BeforeOutput();
  std::array<std::string, 7> lines = job::UsageLines('B');
  lines[0] = "`" + lines[0] + "`";
  for (const std::string& line : lines) {
    screen_.Write(" " + line);
    screen_.LineBreak();
    ActOnBreak();
  }
}

void Screen::Progress(int32_t done, int32_t total) {
  BeforeOutput();
  char text[8];
  auto [end, ec] = std::to_chars(text, text + sizeof text - 1, ProgressPercentage(done, total));
  *end++ = '%';
  screen_.Rewrite(std::string_view(text, static_cast<size_t>(end - text)));
  ActOnBreak();
}

void Screen::Message(std::string_view text) {
  BeforeOutput();
  screen_.Write(text);
  screen_.LineBreak();
  Flush();
}

void Screen::LineEnd() {
  BeforeOutput();
  screen_.LineBreak();
  ActOnBreak();
}

}  // namespace haldup::edition_b
