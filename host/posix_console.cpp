// POSIX implementation of the console: fds 1 and 2, /dev/tty, SIGINT.
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "host/console.h"
#include "host/posix_system_calls.h"

namespace haldup::host {
namespace {

std::atomic<bool> break_noted{false};

extern "C" void NoteBreak(int) { break_noted.store(true); }

// The console's streams on which a write was given up for the interrupt key.
bool stalled[1024];

// Writes the text. A write that the interrupt key cuts short while it waits (a
// terminal or pipe that does not read) gives up the rest, so that the run can
// act on the key at once; from then on that stream is stalled, and takes only
// what it can take without waiting.
void WriteAll(int fd, std::string_view text) {
  const bool watched = fd >= 0 && fd < static_cast<int>(sizeof stalled);
  while (!text.empty()) {
    if (watched && stalled[fd]) {
      struct pollfd ready {fd, POLLOUT, 0};
      if (posix::Sys().poll(&ready, 1, 0) != 1 || (ready.revents & POLLOUT) == 0) return;
    }
    ssize_t put = posix::Sys().write(fd, text.data(), text.size());
    if (put > 0) text.remove_prefix(static_cast<size_t>(put));
    if (text.empty()) return;
    if (put < 0 && errno != EINTR) return;  // console output is not checked
    if (put == 0) return;
    if (break_noted.load() && watched) {
      stalled[fd] = true;
      return;
    }
  }
}

class PosixConsole final : public Console {
 public:
  PosixConsole() { posix::Sys().signal(SIGPIPE, SIG_IGN); }

  void Out(std::string_view text) override { WriteAll(1, text); }
  void Err(std::string_view text) override { WriteAll(2, text); }

  bool HasTerminal() override { return TerminalFd() >= 0; }

  // The ops as the escape sequences a terminal takes, in one write where they
  // fit in kPiece bytes (a page: what a holding console passes at once).
  void Screen(std::span<const ScreenOp> ops) override {
    const int fd = TerminalFd();
    if (fd < 0) return;
    char* piece = piece_.data();
    constexpr size_t kPiece = kPieceSize;
    size_t size = 0;
    for (const ScreenOp& op : ops) {
      if (op.kind == ScreenOp::Kind::kText) {
        if (op.text.size() > kPiece - size) {
          WriteAll(fd, std::string_view(piece, size));
          size = 0;
        }
        if (op.text.size() > kPiece) {
          WriteAll(fd, op.text);
        } else {
          std::memcpy(piece + size, op.text.data(), op.text.size());
          size += op.text.size();
        }
        continue;
      }
      char escape[kMostEscapeBytes];
      const size_t length = EscapeFor(op, escape);
      if (length > kPiece - size) {
        WriteAll(fd, std::string_view(piece, size));
        size = 0;
      }
      std::memcpy(piece + size, escape, length);
      size += length;
    }
    if (size > 0) WriteAll(fd, std::string_view(piece, size));
  }

  // A terminal reports the session it belongs to only to a process of that
  // session for which it is the controlling terminal.
  std::optional<bool> OutIsTerminal() override {
    if (TerminalFd() < 0) return false;
    return posix::Sys().tcgetsid(1) == posix::Sys().getsid(0);
  }

  // The table's clock_gettime, which on Linux is the system call itself
  // (host/posix_system_calls.cpp tells why).
  int64_t Now() override {
    struct timespec now {};
    posix::Sys().clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  }

  int TerminalWidth() override {
    int fd = TerminalFd();
    struct winsize ws {};
    if (fd >= 0 && posix::Sys().ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
  }

  void DiscardInput() override {
    int fd = TerminalFd();
    if (fd >= 0) posix::Sys().tcflush(fd, TCIFLUSH);
  }

  void CatchBreak() override {
    struct sigaction action {};
    action.sa_handler = NoteBreak;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a console write that waits returns when the key comes, so
    // that the run acts on it then (the file calls go on after an interruption).
    action.sa_flags = 0;
    posix::Sys().sigaction(SIGINT, &action, nullptr);
  }

  bool TakeBreak() override { return break_noted.exchange(false); }

 private:
  int TerminalFd() {
    if (!tried_) {
      tried_ = true;
      tty_ = posix::Sys().open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    return tty_;
  }

  bool tried_ = false;
  int tty_ = -1;
  // The piece that Screen fills: a member, so that no frame of the program
  // holds a page (see the run's stack check).
  static constexpr size_t kPieceSize = 4096;
  std::array<char, kPieceSize> piece_;
};

}  // namespace

Console& RealConsole() {
  static PosixConsole console;
  return console;
}

}  // namespace haldup::host
