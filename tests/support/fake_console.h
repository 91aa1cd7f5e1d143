// A host::Console that records what each stream received.
#pragma once

#include <functional>
#include <string>

#include "host/console.h"

namespace haldup::testing {

class FakeConsole final : public host::Console {
 public:
  std::string out, err, terminal;
  bool has_terminal = true;
  int width = 80;
  bool break_caught = false;
  bool break_pending = false;
  int input_discarded = 0;
  // Called after every call to the screen (to press the break key mid-run).
  std::function<void(FakeConsole&)> on_terminal_write;

  void Out(std::string_view text) override { out.append(text); }
  void Err(std::string_view text) override { err.append(text); }
  bool HasTerminal() override { return has_terminal; }
  // The screen's ops as the escapes a terminal takes, one call a write.
  void Screen(std::span<const host::ScreenOp> ops) override {
    if (!has_terminal) return;
    for (const host::ScreenOp& op : ops) {
      char escape[host::kMostEscapeBytes];
      terminal.append(op.kind == host::ScreenOp::Kind::kText ? op.text
                                                              : std::string_view(escape, host::EscapeFor(op, escape)));
    }
    if (on_terminal_write) on_terminal_write(*this);
  }
  int TerminalWidth() override { return width; }
  void DiscardInput() override { ++input_discarded; }
  void CatchBreak() override { break_caught = true; }
  bool TakeBreak() override {
    bool was = break_pending;
    break_pending = false;
    return was;
  }
};

}  // namespace haldup::testing
