#include "host/holding_console.h"

#include <cstring>

namespace haldup::host {

HoldingConsole::HoldingConsole(Console& inner) : inner_(inner) {}

HoldingConsole::~HoldingConsole() { Flush(); }

bool HoldingConsole::HasTerminal() {
  if (!has_terminal_) has_terminal_ = inner_.HasTerminal();
  return *has_terminal_;
}

HoldingConsole::OutAndTerminal HoldingConsole::Relation() {
  if (relation_ == OutAndTerminal::kUnasked) {
    // Without a terminal its text goes nowhere, and standard output stands
    // alone whatever it is.
    std::optional<bool> same = HasTerminal() ? inner_.OutIsTerminal() : std::optional<bool>(false);
    relation_ = !same ? OutAndTerminal::kUnknown : *same ? OutAndTerminal::kSame : OutAndTerminal::kApart;
  }
  return relation_;
}

void HoldingConsole::Out(std::string_view text) {
  const OutAndTerminal relation = Relation();
  if (relation == OutAndTerminal::kSame) {
    Hold(terminal_, Stream::kTerminal, text);
    return;
  }
  if (relation == OutAndTerminal::kUnknown) Write(terminal_);
  if (standard_.stream != Stream::kOut) Write(standard_);
  Hold(standard_, Stream::kOut, text);
}

void HoldingConsole::Err(std::string_view text) {
  Write(terminal_);
  if (standard_.stream != Stream::kErr) Write(standard_);
  Hold(standard_, Stream::kErr, text);
}

void HoldingConsole::Terminal(std::string_view text) {
  if (!HasTerminal()) return;
  if (standard_.stream == Stream::kErr || Relation() == OutAndTerminal::kUnknown) Write(standard_);
  Hold(terminal_, Stream::kTerminal, text);
}

void HoldingConsole::Flush() {
  if (terminal_.size == 0 && standard_.size == 0) return;
  Write(terminal_);
  Write(standard_);
  last_write_ = last_check_ = inner_.Now();
  ever_written_ = true;
}

void HoldingConsole::Hold(Held& held, Stream stream, std::string_view text) {
  if (held.size == 0) held.stream = stream;
  if (text.size() > held.bytes.size() - held.size) {
    Write(held);
    held.stream = stream;
    if (text.size() > held.bytes.size()) {
      WriteThrough(stream, text);
      text = {};
    }
  }
  if (!text.empty()) {
    std::memcpy(held.bytes.data() + held.size, text.data(), text.size());
    held.size += text.size();
  }

  if (!ever_written_ || IntervalOver()) Flush();
}

bool HoldingConsole::IntervalOver() {
  if (--until_check_ > 0) return false;
  const int64_t now = inner_.Now();
  if (now - last_check_ < kCheckSpacing) {
    if (check_every_ < kMostUnchecked) check_every_ *= 2;
  } else {
    check_every_ = 1;
  }
  until_check_ = check_every_;
  last_check_ = now;
  return now - last_write_ >= kInterval;
}

void HoldingConsole::Write(Held& held) {
  if (held.size == 0) return;
  WriteThrough(held.stream, std::string_view(held.bytes.data(), held.size));
  held.size = 0;
}

void HoldingConsole::WriteThrough(Stream stream, std::string_view text) {
  switch (stream) {
    case Stream::kOut:
      inner_.Out(text);
      break;
    case Stream::kErr:
      inner_.Err(text);
      break;
    case Stream::kTerminal:
      inner_.Terminal(text);
      break;
  }
}

HoldingConsole& ProgramConsole() {
  static HoldingConsole console(RealConsole());
  return console;
}

}  // namespace haldup::host
