// The holding console: which writes reach the real console, when, and in
// what order, on a clock the test moves by hand.
#include "host/holding_console.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace haldup::host {
namespace {

// One write as recorded: the stream's letter (o, e, t), ":" and the bytes.
std::string Write(char stream, std::string_view bytes) {
  std::string w{stream, ':'};
  w.append(bytes);
  return w;
}

int64_t clock_now = 0;

// A progress line as the DOS layer's screen sends it: column 1 and the text in
// one call.
void Rewrite(Console& console, std::string_view text) {
  const ScreenOp ops[] = {ScreenOp::Column(1),
                          ScreenOp::Text(text)};
  console.Screen(ops);
}

// Each write the wrapped console receives; its clock is the test's.
class RecordingConsole final : public Console {
 public:
  std::vector<std::string> writes;
  bool has_terminal = true;
  std::optional<bool> out_is_terminal;
  bool break_pending = true;

  void Out(std::string_view text) override { writes.push_back(Write('o', text)); }
  void Err(std::string_view text) override { writes.push_back(Write('e', text)); }
  // One screen call as one write of its escapes.
  void Screen(std::span<const ScreenOp> ops) override {
    if (!has_terminal) return;
    std::string bytes;
    for (const ScreenOp& op : ops) {
      char escape[kMostEscapeBytes];
      bytes += op.kind == ScreenOp::Kind::kText ? op.text : std::string_view(escape, EscapeFor(op, escape));
    }
    writes.push_back(Write('t', bytes));
  }
  bool HasTerminal() override { return has_terminal; }
  std::optional<bool> OutIsTerminal() override { return out_is_terminal; }
  int TerminalWidth() override { return 132; }
  void DiscardInput() override {}
  void CatchBreak() override {}
  bool TakeBreak() override { return std::exchange(break_pending, false); }
  int64_t Now() override { return clock_now; }
};

constexpr int64_t kMs = 1'000'000;

class HoldingConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { clock_now = 1000 * kMs; }
  RecordingConsole real_;
};

TEST_F(HoldingConsoleTest, TheFirstTextGoesOutAtOnceTheNextOnesAfterTheInterval) {
  HoldingConsole console(real_);
  console.ScreenBlinkOff();
  EXPECT_EQ(real_.writes, (std::vector<std::string>{"t:\x1b[25m"}));
  // Rows every 5 ms: held until 1/60 s has passed since that write.
  for (int percent = 1; percent <= 4; ++percent) {
    clock_now += 5 * kMs;
    Rewrite(console, std::to_string(percent) + '%');
  }
  EXPECT_EQ(real_.writes, (std::vector<std::string>{"t:\x1b[25m", "t:\r1%\r2%\r3%\r4%"}));
  // A row slower than the interval shows its text at once.
  clock_now += 40 * kMs;
  Rewrite(console, "5%");
  EXPECT_EQ(real_.writes.back(), "t:\r5%");
  clock_now += 1 * kMs;
  Rewrite(console, "6%");
  console.ScreenEndLine();
  EXPECT_EQ(real_.writes.size(), 3u);
  console.Flush();
  EXPECT_EQ(real_.writes.back(), "t:\r6%\r\n");
  console.Flush();  // nothing held: nothing written
  EXPECT_EQ(real_.writes.size(), 4u);
}

// Rows of 20 microseconds: the text goes out at about every interval, never
// sooner and at most kMostUnchecked rows later; when the rows slow down to
// 50 ms, a row's text shows at once again within kMostUnchecked of them.
TEST_F(HoldingConsoleTest, FastOutputsGoOutAtAboutEveryIntervalAndSlowOnesAtOnceSoonAfter) {
  HoldingConsole console(real_);
  console.ScreenBlinkOff();
  const int64_t start = clock_now;
  constexpr int kFastRows = 100000;
  constexpr int64_t kRow = 20 * kMs / 1000;
  std::vector<int64_t> written_at;
  for (int row = 0; row < kFastRows; ++row) {
    clock_now += kRow;
    const size_t before = real_.writes.size();
    Rewrite(console, "1%");
    if (real_.writes.size() != before) written_at.push_back(clock_now);
  }
  // Two seconds of rows: a write every 1/60 s, each at most 256 rows late.
  EXPECT_GE(written_at.size(), 110u);
  int64_t previous = start;
  for (int64_t at : written_at) {
    EXPECT_GE(at - previous, HoldingConsole::kInterval);
    EXPECT_LE(at - previous, HoldingConsole::kInterval + HoldingConsole::kMostUnchecked * kRow);
    previous = at;
  }

  int slow_rows = 0;
  const size_t before = real_.writes.size();
  while (real_.writes.size() == before && slow_rows < 1000) {
    clock_now += 50 * kMs;
    Rewrite(console, "2%");
    ++slow_rows;
  }
  EXPECT_LE(slow_rows, HoldingConsole::kMostUnchecked);
  for (int row = 0; row < 3; ++row) {
    clock_now += 50 * kMs;
    Rewrite(console, "3%");
    EXPECT_EQ(real_.writes.back(), "t:\r3%");
  }
}

TEST_F(HoldingConsoleTest, WhatIsHeldIsWrittenWhenTheConsoleGoes) {
  {
    HoldingConsole console(real_);
    console.Out("a");
    console.Out("b");
    console.Err("c");
    console.Out("d");
    EXPECT_EQ(real_.writes, (std::vector<std::string>{"o:a", "o:b", "e:c"}));
  }
  EXPECT_EQ(real_.writes, (std::vector<std::string>{"o:a", "o:b", "e:c", "o:d"}));
}

// Edition A's progress: a return on the terminal, the text on standard
// output, after every row; the streams as the real console sees them.
TEST_F(HoldingConsoleTest, StandardOutputAndTheTerminalOneStreamApartOrOrderedWriteByWrite) {
  struct Case {
    const char* name;
    std::optional<bool> out_is_terminal;
    bool has_terminal;
    std::vector<std::string> writes;
  };
  const std::vector<Case> cases = {
      {"stdout is the terminal", true, true, {"t:\r1% \r2% \r3% \r\n"}},
      {"stdout apart", false, true, {"t:\r\r\r", "o:1% 2% 3% \r\n"}},
      {"cannot tell", std::nullopt, true,
       {"t:\r", "o:1% ", "t:\r", "o:2% ", "t:\r", "o:3% \r\n"}},
      {"no terminal", true, false, {"o:1% 2% 3% \r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingConsole real;
    real.out_is_terminal = c.out_is_terminal;
    real.has_terminal = c.has_terminal;
    HoldingConsole console(real);
    // A first text, written at once; the rest comes within the interval.
    console.Out(">");
    real.writes.clear();
    clock_now += 1;
    for (int percent = 1; percent <= 3; ++percent) {
      console.ScreenColumn(1);
      std::string text = std::to_string(percent);
      text += "% ";
      console.Out(text);
    }
    console.Out("\r\n");
    console.Flush();
    EXPECT_EQ(real.writes, c.writes);
  }
}

TEST_F(HoldingConsoleTest, StandardErrorFollowsWhatTheTerminalHolds) {
  real_.out_is_terminal = false;
  HoldingConsole console(real_);
  console.ScreenText("x");
  Rewrite(console, "50%");
  console.Err("e");
  console.ScreenText("y");
  console.Flush();
  EXPECT_EQ(real_.writes, (std::vector<std::string>{"t:x", "t:\r50%", "e:e", "t:y"}));
}

TEST_F(HoldingConsoleTest, AFullBufferIsWrittenAndALongerTextPassesStraightOn) {
  HoldingConsole console(real_);
  console.Out("first");
  const std::string piece(HoldingConsole::kHeld - 10, 'p');
  console.Out(piece);
  console.Out(std::string(20, 'q'));  // does not fit beside the piece
  const std::string longer(HoldingConsole::kHeld + 1, 'l');
  console.Out(longer);
  console.Flush();
  EXPECT_EQ(real_.writes, (std::vector<std::string>{"o:first", Write('o', piece),
                                                    Write('o', std::string(20, 'q')), Write('o', longer)}));
}

TEST_F(HoldingConsoleTest, AScreenTextLongerThanTheHoldPassesStraightOnAnEmptyOneNotAtAll) {
  HoldingConsole console(real_);
  console.ScreenText("a");
  console.ScreenText("");
  const std::string longer(HoldingConsole::kHeld + 1, 'l');
  console.ScreenText(longer);
  console.Flush();
  EXPECT_EQ(real_.writes, (std::vector<std::string>{"t:a", Write('t', longer)}));
}

TEST_F(HoldingConsoleTest, TheRestPassesStraightThrough) {
  HoldingConsole console(real_);
  EXPECT_TRUE(console.HasTerminal());
  EXPECT_EQ(console.TerminalWidth(), 132);
  EXPECT_TRUE(console.TakeBreak());
  EXPECT_FALSE(console.TakeBreak());
}

}  // namespace
}  // namespace haldup::host
