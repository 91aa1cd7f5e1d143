#include "tests/support/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/child_process.h"

namespace haldup::testing {
namespace {

constexpr char kCtrlC = 0x03;
// The 16 basic colours; an RGB colour that matches none of them is reported
// by the nearest.
constexpr int kBasicColours = 16;

void AppendUtf8(std::string& text, char32_t ch) {
  auto c = static_cast<uint32_t>(ch);
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The renderer keeps a cell's colour as it was set: an index for SGR 30-37,
// 40-47, 90-97, 100-107 and 38;5 / 48;5, a default flag for 39 / 49 / 0, or
// RGB for 38;2. RGB is mapped back to the basic palette.
int PaletteIndex(VTermState* state, VTermColor colour, bool is_default) {
  if (is_default) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  int best = -1;
  int best_distance = 0;
  for (int i = 0; i < kBasicColours; ++i) {
    VTermColor entry;
    vterm_state_get_palette_color(state, i, &entry);
    vterm_state_convert_color_to_rgb(state, &entry);
    int dr = entry.rgb.red - colour.rgb.red;
    int dg = entry.rgb.green - colour.rgb.green;
    int db = entry.rgb.blue - colour.rgb.blue;
    int distance = dr * dr + dg * dg + db * db;
    if (best < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

struct VTermDeleter {
  void operator()(VTerm* vt) const { vterm_free(vt); }
};

// Answers the program might provoke (device reports) are dropped: the
// programs under test never query the terminal.
void DropOutput(const char*, size_t, void*) {}

bool OpenPty(int rows, int cols, int& master, int& slave) {
  master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) return false;
  slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return false;

  // Raw, so that bytes pass unchanged in both directions, except that the
  // interrupt key still raises SIGINT as at a real terminal.
  termios mode {};
  if (::tcgetattr(slave, &mode) != 0) return false;
  ::cfmakeraw(&mode);
  mode.c_lflag |= ISIG;
  mode.c_cc[VINTR] = kCtrlC;
  if (::tcsetattr(slave, TCSANOW, &mode) != 0) return false;

  winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  return ::ioctl(master, TIOCSWINSZ, &size) == 0;
}

// Whether SIGINT is pending for `pid` (for the process or for its group, as a
// terminal sends it), or `pid` has ended (a default SIGINT ends a stopped
// process at once).
bool InterruptArrived(pid_t pid) {
  siginfo_t info {};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
    return true;
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  const unsigned long long bit = 1ULL << (SIGINT - 1);
  bool pending = false;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
      pending = pending || (std::stoull(line.substr(7), nullptr, 16) & bit) != 0;
    }
  }
  return pending;
}

// Waits until the terminal behind `master` has dealt with the interrupt key
// written to it: the kernel hands the key to the line discipline later, on a
// worker of its own, which sends SIGINT to the child and then drops the output
// on its way. Until both are done, a child let go on could write its next
// text before the key took effect, or have its reply to the key dropped. The
// signal shows as pending; a change of the terminal's modes waits for the line
// discipline to finish with the key.
void AwaitInterruptTaken(int master, pid_t pid) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!InterruptArrived(pid) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) return;
  const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) return;
  termios mode {};
  if (::tcgetattr(slave, &mode) == 0) ::tcsetattr(slave, TCSANOW, &mode);
  ::close(slave);
}

}  // namespace

std::string TerminalRun::Screen() const {
  size_t used = rows.size();
  while (used > 0 && rows[used - 1].empty()) --used;
  std::string text;
  for (size_t i = 0; i < used; ++i) {
    if (i > 0) text += '\n';
    text += rows[i];
  }
  return text;
}

void RenderScreen(const std::string& bytes, int rows, int cols, TerminalRun& into) {
  std::unique_ptr<VTerm, VTermDeleter> vt(vterm_new(rows, cols));
  vterm_set_utf8(vt.get(), 1);
  vterm_output_set_callback(vt.get(), DropOutput, nullptr);
  VTermScreen* screen = vterm_obtain_screen(vt.get());
  // The screen layer holds no valid state until it has been reset once.
  vterm_screen_reset(screen, 1);
  VTermState* state = vterm_obtain_state(vt.get());
  vterm_input_write(vt.get(), bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen);

  into.rows.assign(static_cast<size_t>(rows), std::string());
  into.cells.assign(static_cast<size_t>(rows), std::vector<Cell>(static_cast<size_t>(cols)));
  for (int r = 0; r < rows; ++r) {
    std::string& text = into.rows[static_cast<size_t>(r)];
    for (int c = 0; c < cols; ++c) {
      VTermScreenCell vc {};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &vc);
      Cell& cell = into.cells[static_cast<size_t>(r)][static_cast<size_t>(c)];
      // A cell never written holds no character; the right half of a
      // double-width character holds (uint32_t)-1.
      if (vc.chars[0] == static_cast<uint32_t>(-1)) {
        cell.ch = U'\0';
      } else {
        cell.ch = vc.chars[0] == 0 ? U' ' : static_cast<char32_t>(vc.chars[0]);
        AppendUtf8(text, cell.ch);
        for (int k = 1; k < VTERM_MAX_CHARS_PER_CELL && vc.chars[k] != 0; ++k) {
          AppendUtf8(text, static_cast<char32_t>(vc.chars[k]));
        }
      }
      cell.fg = PaletteIndex(state, vc.fg, VTERM_COLOR_IS_DEFAULT_FG(&vc.fg));
      cell.bg = PaletteIndex(state, vc.bg, VTERM_COLOR_IS_DEFAULT_BG(&vc.bg));
      cell.blink = vc.attrs.blink != 0;
      cell.bold = vc.attrs.bold != 0;
      cell.reverse = vc.attrs.reverse != 0;
    }
    size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
  }
  VTermPos cursor {};
  vterm_state_get_cursorpos(state, &cursor);
  into.cursor_row = cursor.row;
  into.cursor_col = cursor.col;
}

namespace {

// Runs a child on a new pseudo-terminal as RunInTerminal promises: `start`
// runs in the child once its terminal and streams are in place, and never
// returns (it executes a program, or ends the child), reporting a failure to
// start on the descriptor it is given. `what` names the child in failures.
TerminalRun RunChildInTerminal(const std::function<void(int report_fd)>& start, const std::string& what,
                               const TerminalOptions& options) {
  TerminalRun run;
  int master = -1;
  int slave = -1;
  if (!OpenPty(options.rows, options.cols, master, slave)) {
    ADD_FAILURE() << "cannot set up a pseudo-terminal: " << std::strerror(errno);
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    RenderScreen("", options.rows, options.cols, run);
    return run;
  }
  internal::Pipe out;
  if (options.stdout_apart) out = internal::MakePipe();
  internal::Pipe report = internal::MakePipe();

  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(options.stdout_apart ? out.write_end : slave, 1);
    ::dup2(slave, 2);
    ::tcsetpgrp(0, ::getpid());
    start(report.write_end);
  }
  // Only the child may hold the slave side: the terminal reports its end when
  // the last holder has closed it.
  ::close(slave);
  ::close(report.write_end);
  if (out.write_end >= 0) ::close(out.write_end);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    ::close(master);
    ::close(report.read_end);
    if (out.read_end >= 0) ::close(out.read_end);
    RenderScreen("", options.rows, options.cols, run);
    return run;
  }

  std::vector<internal::Stream> streams = {{master, &run.raw}};
  if (out.read_end >= 0) streams.push_back({out.read_end, &run.out});
  // Ctrl-C goes to the terminal's input; the master is written before
  // Supervise closes it, since it only closes it on end of file or at the end.
  size_t searched = 0;
  // Whether `text` is in the raw output, looking only at what came since the
  // last look.
  auto seen = [&](const std::string& text) {
    size_t from = searched >= text.size() ? searched - text.size() + 1 : 0;
    return !text.empty() && run.raw.find(text, from) != std::string::npos;
  };
  bool snapshot_taken = false;
  auto watch = [&] {
    if (!snapshot_taken && seen(options.snapshot_when)) {
      snapshot_taken = true;
      ::kill(pid, SIGSTOP);
      // Waits until the child has stopped (or ended), looking at its state
      // without collecting it: Supervise does.
      siginfo_t info {};
      run.snapshot_while_running =
          ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
          info.si_code == CLD_STOPPED;
      // Everything it wrote before it stopped is on the screen: the terminal
      // passes what is still on its way before it reports nothing to read.
      char chunk[4096];
      pollfd ready {master, POLLIN, 0};
      while (::poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0) {
        const ssize_t got = ::read(master, chunk, sizeof chunk);
        if (got <= 0) break;
        run.raw.append(chunk, static_cast<size_t>(got));
      }
      TerminalRun now;
      RenderScreen(run.raw, options.rows, options.cols, now);
      run.snapshot = std::move(now.rows);
      run.snapshot_bytes = run.raw.size();
      if (options.at_snapshot) options.at_snapshot();
      ::kill(pid, SIGCONT);
    }
    if (!run.interrupted && seen(options.interrupt_when)) {
      // The child is held still while the key goes in, so that a fast run
      // cannot finish between the text showing and the key arriving: the
      // signal waits for it and is the first thing it meets when it goes on.
      ::kill(pid, SIGSTOP);
      // Stopped before the key goes in, or a child still running could take
      // the signal before it stops, and nothing would show it as pending.
      siginfo_t info {};
      const bool stopped = ::waitid(P_PID, static_cast<id_t>(pid), &info, WSTOPPED | WEXITED | WNOWAIT) == 0 &&
                           info.si_code == CLD_STOPPED;
      ssize_t put = ::write(master, &kCtrlC, 1);
      if (put == 1 && stopped) AwaitInterruptTaken(master, pid);
      ::kill(pid, SIGCONT);
      run.interrupted = put == 1;
    }
    searched = run.raw.size();
  };
  internal::Outcome outcome = internal::Supervise(pid, std::move(streams), report.read_end, options.timeout_ms, watch);
  run.exit_status = outcome.exit_status;
  if (outcome.exec_errno != 0) {
    ADD_FAILURE() << "cannot run " << what << ": " << std::strerror(outcome.exec_errno);
  }
  if (outcome.timed_out) {
    ADD_FAILURE() << what << " timed out after " << options.timeout_ms << " ms and was killed";
  }
  RenderScreen(run.raw, options.rows, options.cols, run);
  return run;
}

}  // namespace

TerminalRun RunInTerminal(const std::string& program, const std::vector<std::string>& args,
                          const TerminalOptions& options) {
  const internal::ExecPlan plan(program, args, options.cwd, {"TERM=xterm"});
  return RunChildInTerminal([&plan](int report_fd) { plan.ExecInChild(report_fd); }, program, options);
}

TerminalRun RunInTerminal(const std::function<int()>& body, const TerminalOptions& options) {
  return RunChildInTerminal(
      [&](int) {
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(127);
        ::_exit(body());
      },
      "the child's run", options);
}

void ExpectDoublingEndedByCtrlC(const TerminalRun& run, const TempDir& dir, int rows) {
  EXPECT_EQ(run.exit_status, 255);
  EXPECT_EQ(run.out, "");
  ASSERT_FALSE(run.rows.empty());
  // The interrupt key makes the terminal drop the output still on its way to
  // the screen (as a real terminal does unless told not to), which may cut the
  // last progress text anywhere: "^C" then stands where that left the cursor,
  // after the number, after a part of it, or over it when only the move to the
  // row's start had come through ("12%^C", "1^C", "^C%").
  const std::string_view line = run.rows[0];
  const size_t echo = line.find("^C");
  ASSERT_NE(echo, std::string_view::npos) << run.Screen();
  auto progress_text = [](std::string_view text) {
    return text.find_first_not_of("0123456789%") == text.npos;
  };
  EXPECT_TRUE(progress_text(line.substr(0, echo)) && progress_text(line.substr(echo + 2))) << run.Screen();
  EXPECT_EQ(run.cursor_row, 1);
  EXPECT_EQ(run.cursor_col, 0);
  // The target holds the rows done so far; no rename has happened.
  const size_t written = ReadFile(dir / "out.bmp").size();
  EXPECT_GT(written, 1079u);
  EXPECT_LT(written, 1078u + 2048u * 2 * static_cast<size_t>(rows));
  EXPECT_EQ((written - 1078) % (2 * 2048), 0u);
  EXPECT_FALSE(FileExists(dir / "out.tmp"));
}

}  // namespace haldup::testing
