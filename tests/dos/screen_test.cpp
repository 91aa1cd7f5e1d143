// The DOS screen: a row rewritten from column 1 (the progress line) puts on
// the terminal what a move to column 1 and a write put there, and is one call
// to the screen when the text fits in the row with the cursor after it.
#include "dos/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/fake_console.h"

namespace haldup::dos {
namespace {

TEST(DosScreen, ARewriteIsAMoveToColumnOneAndAWriteInOneCallWhenItFits) {
  struct Case {
    const char* what;
    std::string before;  // written first, so the cursor stands after it
    std::string text;
    bool one_call;
  } cases[] = {
      {"fits", "abcdef", "38%", true},
      {"one short of the row", "abc", std::string(19, 'x'), true},
      {"fills the row", "abc", std::string(20, 'x'), true},
      {"longer than a row", "abc", std::string(25, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What the terminal got from `act` on a screen 20 columns wide, and how
    // many calls the rewrite made.
    auto sent = [&](const std::function<void(Screen&)>& act, int* calls) {
      testing::FakeConsole fake;
      fake.width = 20;
      Screen screen(fake);
      screen.Write(c.before);
      if (calls) fake.on_terminal_write = [calls](testing::FakeConsole&) { ++*calls; };
      act(screen);
      fake.on_terminal_write = nullptr;
      screen.Write("!");
      return fake.terminal;
    };
    const std::string expected = sent(
        [&](Screen& screen) {
          screen.MoveToColumn(1);
          screen.Write(c.text);
        },
        nullptr);
    int calls = 0;
    EXPECT_EQ(sent([&](Screen& screen) { screen.Rewrite(c.text); }, &calls), expected);
    if (c.one_call) {
      EXPECT_EQ(calls, c.text.size() == 20 ? 2 : 1);  // a full row adds its line end
    }
  }
}

}  // namespace
}  // namespace haldup::dos
