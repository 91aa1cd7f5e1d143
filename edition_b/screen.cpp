/*
 * Puts the run's text on the screen and turns a pending Ctrl-C into the end of the run. Text
 * methods go through BeforeOutput, which does the one-time set-up, and finish with ActOnBreak. A
 * break at either point reaches EndOnBreak, whose false the caller must pass on.
 */
#include "edition_b/screen.h"

#include <array>
#include <charconv>

#include "job/text_field.h"
#include "job/texts.h"

namespace haldup::edition_b {
namespace {

constexpr std::string_view kBreakEcho = "^C";
// A line of the usage screen, set out: longer than any of them.
constexpr size_t kUsageLine = 80;

}  // namespace

// Adding half the divisor first rounds halves up: 1 of 8 gives (200 + 8) / 16 = 13. At the largest
// total the sum is 6586368, well within int.
int ProgressPercentage(int32_t done, int32_t total) { return (200 * done + total) / (2 * total); }

Screen::Screen(host::Console& console, RunEnd& end) : console_(console), end_(end), screen_(console) {}

bool Screen::BeforeOutput() {
  if (!started_) {
    started_ = true;
    screen_.BlinkOff();  // the colours stay the terminal's
  }
  return ActOnBreak();
}

bool Screen::ActOnBreak() {
  if (console_.TakeBreak()) [[unlikely]] return EndOnBreak();
  return true;
}

bool Screen::ActOnPendingBreak() {
  if (!console_.TakeBreak()) return true;  // nothing shown: the screen is as it was
  // The echo can be the run's first text, so the set-up must precede it.
  if (!started_) {
    started_ = true;
    screen_.BlinkOff();
  }
  return EndOnBreak();
}

bool Screen::EndOnBreak() {
  console_.DiscardInput();
  screen_.Write(kBreakEcho);
  screen_.LineBreak();
  return end_.End(kBreakStatus);
}

bool Screen::Usage() {
  if (!BeforeOutput()) return false;
  const std::array<std::string_view, 7> lines = job::UsageLines('B');
  for (size_t i = 0; i < lines.size(); ++i) {
    // After a blank; the name line's name in backquotes.
    job::TextField<kUsageLine> line;
    line.Assign(" ");
    if (i == 0) line.Append("`");
    line.Append(lines[i]);
    if (i == 0) line.Append("`");
    screen_.Write(line);
    screen_.LineBreak();
    if (!ActOnBreak()) return false;
  }
  return true;
}

bool Screen::Progress(int32_t done, int32_t total) {
  if (!BeforeOutput()) return false;
  char text[8];
  // One byte stays free for the percent sign; 100 is the largest number, so ec needs no check.
  auto [end, ec] = std::to_chars(text, text + sizeof text - 1, ProgressPercentage(done, total));
  *end++ = '%';
  screen_.Rewrite(std::string_view(text, static_cast<size_t>(end - text)));
  return ActOnBreak();
}

bool Screen::Message(std::string_view text) {
  if (!BeforeOutput()) return false;
  screen_.Write(text);
  screen_.LineBreak();
  return Flush();
}

bool Screen::LineEnd() {
  if (!BeforeOutput()) return false;
  screen_.LineBreak();
  return ActOnBreak();
}

}  // namespace haldup::edition_b
