#include "edition_b/screen.h"

#include <array>
#include <charconv>
#include <string>

#include "job/texts.h"

namespace haldup::edition_b {
namespace {

constexpr std::string_view kBreakEcho = "^C";

}  // namespace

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
  std::array<std::string, 7> lines = job::UsageLines('B');
  lines[0] = "`" + lines[0] + "`";
  for (const std::string& line : lines) {
    screen_.Write(" " + line);
    screen_.LineBreak();
    if (!ActOnBreak()) return false;
  }
  return true;
}

bool Screen::Progress(int32_t done, int32_t total) {
  if (!BeforeOutput()) return false;
  char text[8];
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
