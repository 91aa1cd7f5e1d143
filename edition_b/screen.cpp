#include "edition_b/screen.h"

#include <array>
#include <charconv>

#include "edition_b/run_end.h"

namespace haldup::edition_b {
namespace {

constexpr std::array<std::string_view, 7> kUsageLines = {
    " `HALDUP.EXE`",
    " (edition B, version 0.1.0)",
    " usage: >haldup.exe ?n sourcename.bmp targetname.bmp",
    " char `?` is:",
    "       / -compression in 2 times (till 4 points)",
    "       * -stretching  in 2 times",
    " n -number of transformations (1 to 9)",
};

// Blinking off; the colours stay the terminal's.
constexpr std::string_view kBlinkOff = "\x1b[25m";
constexpr std::string_view kBreakEcho = "^C";

}  // namespace

int ProgressPercentage(int32_t done, int32_t total) { return (200 * done + total) / (2 * total); }

Screen::Screen(host::Console& console) : console_(console), screen_(console) {}

void Screen::BeforeOutput() {
  if (!started_) {
    started_ = true;
    screen_.Control(kBlinkOff);
  }
  ActOnBreak();
}

void Screen::ActOnBreak() {
  if (console_.TakeBreak()) {
    console_.DiscardInput();
    screen_.Write(kBreakEcho);
    screen_.LineBreak();
    EndRun(kBreakStatus);
  }
}

void Screen::Usage() {
  BeforeOutput();
  for (std::string_view line : kUsageLines) {
    screen_.Write(line);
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
  ActOnBreak();
}

void Screen::LineEnd() {
  BeforeOutput();
  screen_.LineBreak();
  ActOnBreak();
}

}  // namespace haldup::edition_b
