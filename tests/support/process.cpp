#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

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

std::string BinaryPath(const std::string& name) { return internal::ProgramsFolder() + "/" + name; }

std::vector<std::string> ProgramCommand(const std::string& name) {
  std::vector<std::string> words = internal::EmulatorWords(BinaryPath(name));
  words.push_back(BinaryPath(name));
  return words;
}

TempDir::TempDir() : TempDir([] {
  const char* base = std::getenv("TMPDIR");
  return std::string(base != nullptr && *base != '\0' ? base : "/tmp");
}()) {}

TempDir::TempDir(const std::string& base) {
  std::string pattern = base + "/haldup-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
  }
  path_ = pattern;
}

namespace {

// When HALDUP_TEST_OUTPUTS names a folder, every file a test leaves in its
// temp folder that bears the tool's own output header (8 bits, pixels at 1078,
// no compression, biSizeImage = width x height, bfSize = 1078 + biSizeImage,
// no longer than that) is noted there as "width height biSizeImage length",
// one line per file, in a file per process. The outputs_fed_back test runs
// every edition on files of each noted layout: what the tool writes, it reads.
void NoteToolOutputs(const std::string& folder) {
  namespace fs = std::filesystem;
  const char* notes = std::getenv("HALDUP_TEST_OUTPUTS");
  if (notes == nullptr || *notes == '\0') return;
  std::string lines;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) continue;
    unsigned char h[54];
    struct stat st {};
    const bool whole = ::fstat(fd, &st) == 0 && ::pread(fd, h, sizeof h, 0) == sizeof h;
    ::close(fd);
    if (!whole) continue;
    auto u32 = [&](int at) {
      return uint32_t{h[at]} | uint32_t{h[at + 1]} << 8 | uint32_t{h[at + 2]} << 16 | uint32_t{h[at + 3]} << 24;
    };
    const auto width = static_cast<int32_t>(u32(18));
    const auto height = static_cast<int32_t>(u32(22));
    const uint32_t size_image = u32(34);
    if ((h[28] | h[29] << 8) != 8 || u32(10) != 1078 || u32(30) != 0 ||
        size_image != static_cast<uint32_t>(width) * static_cast<uint32_t>(height) ||
        u32(2) != size_image + 1078 || st.st_size > int64_t{1078} + size_image) {
      continue;
    }
    lines += std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(size_image) +
             " " + std::to_string(st.st_size) + "\n";
  }
  if (lines.empty()) return;
  const std::string notes_file = std::string(notes) + "/" + std::to_string(::getpid()) + ".txt";
  const int out = ::open(notes_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (out < 0) return;
  if (::write(out, lines.data(), lines.size()) < 0) {
    // A note that cannot be written only makes the fed-back set smaller.
  }
  ::close(out);
}

}  // namespace

TempDir::~TempDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  NoteToolOutputs(path_);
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
