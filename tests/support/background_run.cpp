/*
 * Starts a program in a child process and lets a test follow it while it runs. The constructor
 * forks and returns at once; the looks at the child through /proc and waitid leave its exit status
 * uncollected, so Wait can still fetch it. Only Wait sets reaped_, and after that neither the
 * destructor nor the looks touch pid_, which the system may have given to another process.
 */
#include "tests/support/background_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace haldup::testing {

BackgroundRun::BackgroundRun(const std::string& program, const std::vector<std::string>& args,
                             const std::string& cwd, int err_fd, int out_fd)
    : plan_(program, args, cwd) {
  // Opened before the fork, so the child only has to duplicate it; dup2 clears close-on-exec on
  // the copies, which lets 0, 1 and 2 survive the exec.
  int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  internal::Pipe report = internal::MakePipe();
  pid_ = fork();
  if (pid_ == 0) {
    setsid();
    dup2(null_fd, 0);
    dup2(out_fd < 0 ? null_fd : out_fd, 1);
    dup2(err_fd < 0 ? null_fd : err_fd, 2);
    plan_.ExecInChild(report.write_end);
  }
  close(null_fd);
  close(report.write_end);
  // The exec report is not read here, so a program that cannot be started shows only by its child
  // ending.
  close(report.read_end);
}

BackgroundRun::~BackgroundRun() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool ComesToWaitIn(pid_t pid, long number, const char* first_arg) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongestWaitMs);
  while (std::chrono::steady_clock::now() < give_up) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    long now = -1;
    std::string arg;
    // The file begins with the call's number and its arguments in hexadecimal; for a process that
    // is not blocked it holds the word "running", which fails to parse as a number. The argument
    // is compared as text, so "2" would not match "0x2".
    if (syscall >> now && now == number && (first_arg == nullptr || (syscall >> arg && arg == first_arg))) {
      return true;
    }
    // A program that has ended waits in nothing (it is left to Wait to collect).
    siginfo_t info{};
    // WNOHANG also returns 0 when the child has not ended, leaving si_pid at 0, so the pid has to
    // be compared too.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool BackgroundRun::ComesToWaitIn(long number, const char* first_arg) const {
  return !reaped_ && pid_ > 0 && haldup::testing::ComesToWaitIn(pid_, number, first_arg);
}

void BackgroundRun::Signal(int signal) const { kill(pid_, signal); }

bool BackgroundRun::Running() const {
  if (reaped_ || pid_ <= 0) return false;
  siginfo_t info{};
  return !(waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_);
}

void BackgroundRun::Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

int BackgroundRun::Wait(int guard_ms) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
  // The status is looked at before the clock, so a guard of 0 still collects a program that has
  // ended. An end by SIGKILL (9) gives 137.
  do {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < give_up);
  return -1;
}

}  // namespace haldup::testing
