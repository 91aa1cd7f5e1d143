// Runs a program on a new pseudo-terminal and drains what it shows, as a
// terminal emulator does: the benchmarks time a run on a terminal with it.
//
//   pty_run PROGRAM [ARG...]
//
// The terminal is 80 x 25 with the modes a fresh terminal has; it is the
// program's controlling terminal and its standard input, output and error,
// and the program leads its own session. What the program writes is read as
// fast as it comes and thrown away. Exits with the program's exit status (128
// plus the signal when a signal ended it), 127 when it cannot be started.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr unsigned short kRows = 25;
constexpr unsigned short kColumns = 80;
constexpr size_t kReadSize = 65536;
constexpr int kCannotStart = 127;

int Fail(const char* what) {
  std::fprintf(stderr, "pty_run: %s: %s\n", what, std::strerror(errno));
  return kCannotStart;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pty_run PROGRAM [ARG...]\n");
    return 2;
  }
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return Fail("posix_openpt");
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) return Fail("ptsname");
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  if (::ioctl(master, TIOCSWINSZ, &size) != 0) return Fail("TIOCSWINSZ");

  // The other side is opened here, so that the master cannot report its end
  // before the program holds it.
  int slave = ::open(name, O_RDWR | O_NOCTTY);
  if (slave < 0) return Fail("open");
  pid_t pid = ::fork();
  if (pid < 0) return Fail("fork");
  if (pid == 0) {
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    if (slave > 2) ::close(slave);
    ::execvp(argv[1], argv + 1);
    _exit(kCannotStart);
  }
  ::close(slave);

  // The program's end shows as EIO on the master once the last holder of the
  // other side has closed it.
  static char buffer[kReadSize];
  for (;;) {
    ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    break;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(master);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return kCannotStart;
}
