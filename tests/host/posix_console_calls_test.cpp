// The POSIX console and the stack limit under system calls that answer as a
// stream, a terminal or the system may: writes in pieces, cut short or
// refused, a stream stalled after the break key, a terminal that is a pipe
// here (the console opens it once per process, so one case holds it all).
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/posix_system_calls.h"
#include "host/stack.h"
#include "tests/host/system_call_faults.h"

namespace haldup::host::posix {
namespace {

using testing::ReplacedCall;
using testing::replaced_before;

// What each write of the console's stream does, in turn: take that many
// bytes (kAll: every byte offered), or fail with -errno. Calls past the
// script take everything.
constexpr ssize_t kAll = std::numeric_limits<ssize_t>::max();
std::vector<ssize_t> script;
size_t next_answer = 0;
std::string written;
int written_to = -1;

ssize_t ScriptedWrite(int fd, const void* buffer, size_t n) {
  const ssize_t answer = next_answer < script.size() ? script[next_answer] : kAll;
  ++next_answer;
  if (answer < 0) {
    errno = static_cast<int>(-answer);
    return -1;
  }
  const size_t taken = std::min(n, static_cast<size_t>(answer));
  written.append(static_cast<const char*>(buffer), taken);
  written_to = fd;
  return static_cast<ssize_t>(taken);
}

void Script(std::vector<ssize_t> answers) {
  script = std::move(answers);
  next_answer = 0;
  written.clear();
  written_to = -1;
}

TEST(PosixConsoleCalls, AWriteToAStream) {
  const struct {
    const char* what;
    std::vector<ssize_t> answers;
    std::string stored;
  } kCases[] = {
      {"at once", {kAll}, "progress"},
      {"in pieces", {3, 2, kAll}, "progress"},
      {"a caught signal, then the rest", {-EINTR, kAll}, "progress"},
      {"a failure gives the rest up", {3, -EIO}, "pro"},
      {"a stream that takes nothing gives the rest up", {0}, ""},
  };
  ReplacedCall scripted(&SystemCalls::write, ScriptedWrite);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    for (const int fd : {1, 2}) {
      Script(c.answers);
      if (fd == 1) {
        RealConsole().Out("progress");
      } else {
        RealConsole().Err("progress");
      }
      EXPECT_EQ(written, c.stored);
      if (!c.stored.empty()) {
        EXPECT_EQ(written_to, fd);
      }
    }
  }
}

// After the break key, a write that waits and is cut short gives up its
// stream: from then on the stream takes only what it can without waiting.
int ready_answer = 0;
short ready_events = 0;

int ScriptedPoll(struct pollfd* fds, nfds_t, int) {
  fds[0].revents = ready_events;
  return ready_answer;
}

TEST(PosixConsoleCalls, AStreamStalledAfterTheBreakKey) {
  ReplacedCall scripted(&SystemCalls::write, ScriptedWrite);
  ReplacedCall polled(&SystemCalls::poll, ScriptedPoll);
  Console& console = RealConsole();
  console.CatchBreak();
  ASSERT_EQ(::raise(SIGINT), 0);
  Script({-EINTR});
  console.Err("cut short");
  EXPECT_EQ(written, "");
  const struct {
    const char* what;
    int answer;
    short events;
    std::string stored;
  } kPolls[] = {
      {"not ready", 0, 0, ""},
      {"ready, but not for writing", 1, POLLERR, ""},
      {"ready", 1, POLLOUT, "later"},
  };
  for (const auto& p : kPolls) {
    SCOPED_TRACE(p.what);
    ready_answer = p.answer;
    ready_events = p.events;
    Script({});
    console.Err("later");
    EXPECT_EQ(written, p.stored);
  }
  EXPECT_TRUE(console.TakeBreak());
  EXPECT_FALSE(console.TakeBreak());
}

// --- The terminal: a pipe here, which the console takes for /dev/tty.

int terminal_end = -1;

int OpenThePipeAsTheTerminal(const char* path, int flags) {
  if (std::string(path) == "/dev/tty") return terminal_end;
  return replaced_before.open(path, flags);
}

std::string Drain(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    struct pollfd ready {fd, POLLIN, 0};
    if (::poll(&ready, 1, 0) != 1) return bytes;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

struct winsize window{};
int window_answer = 0;

int ScriptedWindow(int, unsigned long, void* argument) {
  *static_cast<struct winsize*>(argument) = window;
  return window_answer;
}

TEST(PosixConsoleCalls, TheTerminal) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  terminal_end = ends[1];
  Console& console = RealConsole();
  {
    ReplacedCall opened(&SystemCalls::open, OpenThePipeAsTheTerminal);
    if (!console.HasTerminal()) GTEST_SKIP() << "the console looked for its terminal before this case";
  }
  // The screen's ops in one write where they fit in a piece; a text longer
  // than the piece on its own; an escape that does not fit after the next.
  const std::string long_text(5000, 'x'), filling(4090, 'y'), full(4095, 'z');
  char escape[kMostEscapeBytes];
  const std::string end_line(escape, EscapeFor(ScreenOp::EndLine(), escape));
  const std::string column(escape, EscapeFor(ScreenOp::Column(3), escape));
  const struct {
    std::vector<ScreenOp> ops;
    std::string bytes;
  } kScreens[] = {
      {{ScreenOp::Text("ab"), ScreenOp::EndLine(), ScreenOp::Text(long_text), ScreenOp::Text(filling),
        ScreenOp::Column(3), ScreenOp::Text("cd")},
       "ab" + end_line + long_text + filling + column + "cd"},
      {{ScreenOp::Text(full), ScreenOp::EndLine()}, full + end_line},
      {{ScreenOp::Text(long_text)}, long_text},
  };
  for (const auto& screen : kScreens) {
    console.Screen(screen.ops);
    EXPECT_EQ(Drain(ends[0]), screen.bytes);
  }
  // The width: 80 where it cannot be read.
  ReplacedCall sized(&SystemCalls::ioctl, ScriptedWindow);
  const struct {
    int answer;
    unsigned short columns;
    int width;
  } kWidths[] = {{0, 132, 132}, {0, 0, 80}, {-1, 132, 80}};
  for (const auto& w : kWidths) {
    window_answer = w.answer;
    window.ws_col = w.columns;
    EXPECT_EQ(console.TerminalWidth(), w.width);
  }
  // Input typed ahead is flushed from the terminal.
  static int flushed = -1;
  ReplacedCall flushing(&SystemCalls::tcflush, [](int fd, int) {
    flushed = fd;
    return 0;
  });
  console.DiscardInput();
  EXPECT_EQ(flushed, ends[1]);
  // Standard output is the terminal when the terminal's session is the
  // process's.
  static pid_t terminal_session = 0;
  ReplacedCall session(&SystemCalls::tcgetsid, [](int) { return terminal_session; });
  for (const bool same : {true, false}) {
    terminal_session = ::getsid(0) + (same ? 0 : 1);
    EXPECT_EQ(console.OutIsTerminal(), std::optional<bool>(same));
  }
  ::close(ends[0]);
}

// Without a terminal, the screen, the width and the input are left alone.
TEST(PosixConsoleCalls, NoTerminal) {
  Console& console = RealConsole();
  {
    ReplacedCall no_tty(&SystemCalls::open, [](const char*, int) {
      errno = ENXIO;
      return -1;
    });
    if (console.HasTerminal()) GTEST_SKIP() << "the console found its terminal before this case";
  }
  ReplacedCall scripted(&SystemCalls::write, ScriptedWrite);
  static int asked = 0;
  ReplacedCall sized(&SystemCalls::ioctl, [](int, unsigned long, void*) {
    ++asked;
    return -1;
  });
  ReplacedCall flushing(&SystemCalls::tcflush, [](int, int) {
    ++asked;
    return -1;
  });
  Script({});
  console.ScreenText("text");
  EXPECT_EQ(written, "");
  EXPECT_EQ(console.TerminalWidth(), 80);
  console.DiscardInput();
  EXPECT_EQ(console.OutIsTerminal(), std::optional<bool>(false));
  EXPECT_EQ(asked, 0);
}

// A terminal whose descriptor lies beyond the streams the console watches
// for a stall: a write cut short by the break key is tried again.
TEST(PosixConsoleCalls, ATerminalBeyondTheWatchedStreams) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  terminal_end = ::dup2(ends[1], 1500);
  ASSERT_EQ(terminal_end, 1500);
  Console& console = RealConsole();
  {
    ReplacedCall opened(&SystemCalls::open, OpenThePipeAsTheTerminal);
    if (!console.HasTerminal()) GTEST_SKIP() << "the console looked for its terminal before this case";
  }
  console.CatchBreak();
  ASSERT_EQ(::raise(SIGINT), 0);
  {
    ReplacedCall scripted(&SystemCalls::write, ScriptedWrite);
    Script({-EINTR, kAll});
    console.ScreenText("again");
    EXPECT_EQ(written, "again");
  }
  EXPECT_TRUE(console.TakeBreak());
  ::close(ends[0]);
  ::close(ends[1]);
}

TEST(PosixConsoleCalls, TheClock) {
  ReplacedCall clock(&SystemCalls::clock_gettime, [](clockid_t, struct timespec* now) {
    now->tv_sec = 3;
    now->tv_nsec = 7;
    return 0;
  });
  EXPECT_EQ(RealConsole().Now(), 3'000'000'007);
}

TEST(PosixConsoleCalls, TheStackLimit) {
  static int answer = 0;
  static rlim_t limit = 0;
  ReplacedCall limited(&SystemCalls::getrlimit, [](int, struct rlimit* got) {
    got->rlim_cur = limit;
    got->rlim_max = RLIM_INFINITY;
    return answer;
  });
  const struct {
    int answer;
    rlim_t limit;
    uint64_t stack;
  } kCases[] = {
      {0, 8 << 20, 8 << 20},
      {0, RLIM_INFINITY, std::numeric_limits<uint64_t>::max()},
      {-1, 8 << 20, std::numeric_limits<uint64_t>::max()},
  };
  for (const auto& c : kCases) {
    answer = c.answer;
    limit = c.limit;
    EXPECT_EQ(StackLimit(), c.stack);
  }
}

}  // namespace
}  // namespace haldup::host::posix
