/*
 * Output passes through two buffers, one for screen ops and one for a single standard stream at a
 * time, before it reaches the wrapped console. The public calls choose a buffer from how standard
 * output relates to the terminal, and write out whatever must come first. The hold functions then
 * make room, copy the bytes and let the pacing clock decide whether to flush. Callers may reuse
 * their text as soon as a call returns, because it has been copied or already passed on.
 */
#include "host/holding_console.h"

#include <algorithm>
#include <cstring>

namespace haldup::host {

// Kept by reference: the wrapped console must outlive this one, whose destructor still writes to
// it.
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
    // An empty answer means the console cannot tell, so Out and Screen then write each other's
    // held text before holding their own.
    relation_ = !same ? OutAndTerminal::kUnknown : *same ? OutAndTerminal::kSame : OutAndTerminal::kApart;
  }
  return relation_;
}

void HoldingConsole::Out(std::string_view text) {
  const OutAndTerminal relation = Relation();
  if (relation == OutAndTerminal::kSame) {
    HoldForScreen(ScreenOp::Text(text));
    WriteIfDue();
    return;
  }
  if (relation == OutAndTerminal::kUnknown) WriteScreen();
  if (standard_.stream != Stream::kOut) Write(standard_);
  Hold(standard_, Stream::kOut, text);
}

void HoldingConsole::Err(std::string_view text) {
  WriteScreen();
  if (standard_.stream != Stream::kErr) Write(standard_);
  Hold(standard_, Stream::kErr, text);
}

void HoldingConsole::Screen(std::span<const ScreenOp> ops) {
  if (!HasTerminal()) return;
  // Standard output known to be apart from the terminal stays held here, so a progress line does
  // not force it out.
  if (standard_.stream == Stream::kErr || Relation() == OutAndTerminal::kUnknown) Write(standard_);
  for (const ScreenOp& op : ops) HoldForScreen(op);
  WriteIfDue();
}

void HoldingConsole::Flush() {
  if (screen_.count == 0 && standard_.size == 0) return;
  WriteScreen();
  Write(standard_);
  // Only a flush restarts the interval; a write forced by a full buffer leaves these times alone.
  last_write_ = last_check_ = inner_.Now();
  ever_written_ = true;
}

void HoldingConsole::WriteIfDue() {
  if (!ever_written_ || IntervalOver()) Flush();
}

void HoldingConsole::Hold(Held& held, Stream stream, std::string_view text) {
  if (held.size == 0) held.stream = stream;
  // With 4000 of 4096 bytes held, a text of 200 first empties the buffer and is then held; one of
  // 5000 bypasses it, after the older bytes have gone.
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
  WriteIfDue();
}

void HoldingConsole::HoldForScreen(const ScreenOp& op) {
  if (op.kind == ScreenOp::Kind::kText) {
    if (op.text.empty()) return;
    if (op.text.size() > screen_.bytes.size() - screen_.size) WriteScreen();
    if (op.text.size() > screen_.bytes.size()) {
      inner_.Screen(std::span<const ScreenOp>(&op, 1));
      return;
    }
    std::memcpy(screen_.bytes.data() + screen_.size, op.text.data(), op.text.size());
    screen_.size += op.text.size();
    // A text right after a text passes as one.
    if (screen_.count > 0 && screen_.ops[screen_.count - 1].kind == ScreenOp::Kind::kText) {
      screen_.ops[screen_.count - 1].size = static_cast<uint16_t>(screen_.ops[screen_.count - 1].size + op.text.size());
      return;
    }
  }
  // The text's bytes are already copied but no op describes them yet, so WriteScreen leaves them
  // out. With 300 older bytes and a text of 10, bytes 300 to 309 move to 0 to 9.
  if (screen_.count == screen_.ops.size()) {
    // No op is free: the others go, and a text just held moves to the front.
    const size_t text = op.kind == ScreenOp::Kind::kText ? op.text.size() : 0;
    const size_t held = screen_.size - text;
    screen_.size = held;
    WriteScreen();
    if (text > 0) std::memmove(screen_.bytes.data(), screen_.bytes.data() + held, text);
    screen_.size = text;
  }
  const uint16_t size = op.kind == ScreenOp::Kind::kText ? static_cast<uint16_t>(op.text.size()) : 0;
  screen_.ops[screen_.count++] = HeldOp{op.kind, op.foreground, op.background, op.column, size};
}

bool HoldingConsole::IntervalOver() {
  // Checks less than 0.5 ms apart double the gap to 2, 4 and so on up to 256 outputs; one slower
  // check resets it to 1. Skipped outputs count as not due, so a flush can come some outputs late.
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

void HoldingConsole::WriteScreen() {
  // Called before every text of the other streams: with nothing held it must
  // cost nothing (the array below alone is 256 ops to make).
  if (screen_.count == 0) return;
  // The held ops as the console's ops, a few hundred to a call.
  ScreenOp* ops = screen_ops_.data();
  constexpr size_t kAtOnce = kScreenOpsAtOnce;
  size_t text = 0;
  // 600 ops go out as 256, 256 and 88. The text offset runs on across the calls, since ops store
  // only sizes.
  for (size_t first = 0; first < screen_.count; first += kAtOnce) {
    const size_t n = std::min(kAtOnce, screen_.count - first);
    for (size_t i = 0; i < n; ++i) {
      const HeldOp& held = screen_.ops[first + i];
      ops[i] = ScreenOp{held.kind, held.foreground, held.background, held.column,
                        std::string_view(screen_.bytes.data() + text, held.size)};
      text += held.size;
    }
    inner_.Screen(std::span<const ScreenOp>(ops, n));
  }
  screen_.count = 0;
  screen_.size = 0;
}

void HoldingConsole::WriteThrough(Stream stream, std::string_view text) {
  if (stream == Stream::kErr) {
    inner_.Err(text);
  } else {
    inner_.Out(text);
  }
}

HoldingConsole& ProgramConsole() {
  // On POSIX the real console is also a function static, completed before this one and so
  // destroyed after it, which lets the final flush reach it.
  static HoldingConsole console(RealConsole());
  return console;
}

}  // namespace haldup::host
