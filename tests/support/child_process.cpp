#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace haldup::testing::internal {
namespace {

using Clock = std::chrono::steady_clock;

// Largest slice of a read from one stream; larger outputs take several reads.
constexpr size_t kReadChunk = 65536;

std::string NameOf(const std::string& assignment) {
  return assignment.substr(0, assignment.find('='));
}

int DecodeStatus(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// A descriptor that becomes readable when the child exits, or -1 where the
// kernel offers none (then the loop looks at the child every few ms).
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) {
    ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    return static_cast<int>(fd);
  }
#endif
  (void)pid;
  return -1;
}

// How often the loop looks at the child when it has no pid descriptor.
constexpr int kReapPollMs = 5;

}  // namespace

std::string ProgramsFolder() {
  // HALDUP_TEST_PROGRAMS names another build's folder whose programs the tests
  // run (a cross build's, under the emulator HALDUP_TEST_EMULATOR names).
  const char* other = std::getenv("HALDUP_TEST_PROGRAMS");
  return other != nullptr && *other != '\0' ? other : HALDUP_BIN_DIR;
}

std::vector<std::string> EmulatorWords(const std::string& program) {
  std::vector<std::string> words;
  // A cross build's programs run under the emulator that runs its tests
  // (qemu-user); programs of the host run as they are.
  std::string list;
#ifdef HALDUP_TEST_EMULATOR
  list = HALDUP_TEST_EMULATOR;
#endif
  if (const char* named = std::getenv("HALDUP_TEST_EMULATOR"); named != nullptr) list = named;
  if (list.empty() || !program.starts_with(ProgramsFolder() + "/")) return words;
  for (size_t start = 0; start <= list.size();) {  // words separated by '|'
    size_t end = list.find('|', start);
    if (end == std::string::npos) end = list.size();
    words.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

ExecPlan::ExecPlan(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd, const std::vector<std::string>& overrides)
    : program_(program), cwd_(cwd) {
  // The highest descriptor there can be: qemu-user walks every number of the
  // range it is given to close, so "all" is the descriptor limit, not ~0.
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
      files.rlim_cur > 0 && files.rlim_cur <= ~0U) {
    last_fd_ = static_cast<unsigned>(files.rlim_cur - 1);
  }
  // A relative program path means the test's directory, not the child's.
  std::string path = program;
  if (!path.empty() && path.front() != '/') {
    char here[4096];
    if (::getcwd(here, sizeof here) != nullptr) path = std::string(here) + "/" + path;
  }
  for (const std::string& word : EmulatorWords(path)) strings_.push_back(word);
  strings_.push_back(path);
  for (const std::string& arg : args) strings_.push_back(arg);
  size_t argc = strings_.size();
  for (char** var = environ; var != nullptr && *var != nullptr; ++var) {
    std::string assignment(*var);
    bool overridden = false;
    for (const std::string& o : overrides) overridden = overridden || NameOf(o) == NameOf(assignment);
    if (!overridden) strings_.push_back(assignment);
  }
  for (const std::string& o : overrides) strings_.push_back(o);
  for (size_t i = 0; i < strings_.size(); ++i) {
    (i < argc ? argv_ : envp_).push_back(strings_[i].data());
  }
  argv_.push_back(nullptr);
  envp_.push_back(nullptr);
}

void ExecPlan::ExecInChild(int report_fd) const {
  int first_free = 3;
  if (report_fd == first_free) {
    first_free = 4;
  } else if (report_fd > first_free) {
    ::close_range(static_cast<unsigned>(first_free), static_cast<unsigned>(report_fd - 1), 0);
    first_free = report_fd + 1;
  }
  ::close_range(static_cast<unsigned>(first_free), last_fd_, 0);

  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  }
  if (cwd_.empty() || ::chdir(cwd_.c_str()) == 0) {
    ::execve(argv_[0], argv_.data(), envp_.data());
  }
  int error = errno;
  ssize_t ignored = ::write(report_fd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

Pipe MakePipe() {
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2: " << std::strerror(errno);
  }
  return Pipe{fds[0], fds[1]};
}

Outcome Supervise(pid_t pid, std::vector<Stream> streams, int report_fd, int timeout_ms,
                  const std::function<void()>& on_data) {
  Outcome outcome;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  int pid_fd = OpenPidFd(pid);
  bool reaped = false;
  std::string report;
  // The exec report pipe is drained like an output stream: it ends (empty)
  // when exec succeeds, or carries errno.
  streams.push_back(Stream{report_fd, &report});
  std::vector<char> chunk(kReadChunk);

  auto open_streams = [&] {
    size_t n = 0;
    for (const Stream& s : streams) n += s.fd >= 0 ? 1 : 0;
    return n;
  };
  auto try_reap = [&] {
    int status = 0;
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      outcome.exit_status = DecodeStatus(status);
      reaped = true;
    }
  };

  while (!reaped || open_streams() > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      outcome.timed_out = true;
      break;
    }
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    for (size_t i = 0; i < streams.size(); ++i) {
      if (streams[i].fd < 0) continue;
      fds.push_back(pollfd{streams[i].fd, POLLIN, 0});
      which.push_back(i);
    }
    bool watch_pid = !reaped && pid_fd >= 0;
    if (watch_pid) fds.push_back(pollfd{pid_fd, POLLIN, 0});
    int wait_ms = static_cast<int>(left);
    if (!reaped && pid_fd < 0 && wait_ms > kReapPollMs) wait_ms = kReapPollMs;

    int ready = ::poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll: " << std::strerror(errno);
      outcome.timed_out = true;
      break;
    }
    for (size_t k = 0; k < which.size(); ++k) {
      if (fds[k].revents == 0) continue;
      Stream& s = streams[which[k]];
      ssize_t got = ::read(s.fd, chunk.data(), chunk.size());
      if (got > 0) {
        s.sink->append(chunk.data(), static_cast<size_t>(got));
        if (on_data && s.sink != &report) on_data();
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        // End of file; a terminal whose last slave descriptor closed says EIO.
        ::close(s.fd);
        s.fd = -1;
      }
    }
    if (!reaped && (pid_fd < 0 || (watch_pid && fds.back().revents != 0))) try_reap();
  }

  if (!reaped) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.exit_status = DecodeStatus(status);
  }
  for (Stream& s : streams) {
    if (s.fd >= 0) ::close(s.fd);
  }
  if (pid_fd >= 0) ::close(pid_fd);
  if (report.size() >= sizeof(int)) std::memcpy(&outcome.exec_errno, report.data(), sizeof(int));
  return outcome;
}

}  // namespace haldup::testing::internal
