#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/support/child_process.h"

namespace haldup::testing {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, int timeout_ms) {
  ProcessResult result;
  internal::ExecPlan plan(program, args, cwd);
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  internal::Pipe out = internal::MakePipe();
  internal::Pipe err = internal::MakePipe();
  internal::Pipe report = internal::MakePipe();
  if (null_fd < 0 || out.read_end < 0 || err.read_end < 0 || report.read_end < 0) {
    ADD_FAILURE() << "cannot prepare the child's descriptors for " << program;
    return result;
  }

  pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    ::dup2(null_fd, 0);
    ::dup2(out.write_end, 1);
    ::dup2(err.write_end, 2);
    plan.ExecInChild(report.write_end);
  }
  ::close(null_fd);
  ::close(out.write_end);
  ::close(err.write_end);
  ::close(report.write_end);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    ::close(out.read_end);
    ::close(err.read_end);
    ::close(report.read_end);
    return result;
  }

  internal::Outcome outcome = internal::Supervise(
      pid, {{out.read_end, &result.out}, {err.read_end, &result.err}}, report.read_end, timeout_ms);
  result.exit_status = outcome.exit_status;
  if (outcome.exec_errno != 0) {
    ADD_FAILURE() << "cannot run " << program << ": " << std::strerror(outcome.exec_errno);
  }
  if (outcome.timed_out) {
    ADD_FAILURE() << program << " timed out after " << timeout_ms << " ms and was killed";
  }
  return result;
}

std::string BinaryPath(const std::string& name) {
  return std::string(HALDUP_BIN_DIR) + "/" + name;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/haldup-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A test may leave read-only files and directories; open every directory up
  // first so that removal works for any user.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::remove_all(path_, ec);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace haldup::testing
