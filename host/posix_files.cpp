// POSIX implementation of the host file services.
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/files.h"

namespace haldup::host {
namespace {

Result Fail() { return Result{-1, errno}; }

// A process started with standard input, output or error closed would hand
// that number to the first file it opens, and the console's texts would then
// be written into that file (the user's source, or the target). Each closed one
// is held by /dev/null instead.
void HoldStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int held = ::open("/dev/null", O_RDWR);  // takes the lowest free number: fd
    if (held > 2) ::close(held);
  }
}

class PosixFiles final : public Files {
 public:
  PosixFiles() { HoldStandardStreams(); }

  Result Open(const std::string& name) override {
    return Descriptor(::open(name.c_str(), O_RDWR | O_CLOEXEC));
  }

  Result Create(const std::string& name) override {
    return Descriptor(::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  }

  Result OpenOrCreate(const std::string& name) override {
    return Descriptor(::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  }

  Result Read(int fd, void* buffer, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t got = ::read(fd, static_cast<char*>(buffer) + done, n - done);
      if (got < 0) {
        if (errno == EINTR) continue;
        return Result{static_cast<int64_t>(done), errno};
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return Result{static_cast<int64_t>(done), 0};
  }

  Result Write(int fd, const void* buffer, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t put = ::write(fd, static_cast<const char*>(buffer) + done, n - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        // A full disk is a short count, as the DOS write reports it.
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
        return Result{static_cast<int64_t>(done), errno};
      }
      if (put == 0) break;
      done += static_cast<size_t>(put);
    }
    return Result{static_cast<int64_t>(done), 0};
  }

  Result Seek(int fd, uint64_t offset) override {
    off_t at = ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
    if (at < 0) return Fail();
    return Result{static_cast<int64_t>(at), 0};
  }

  Result Size(int fd) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return Fail();
    return Result{static_cast<int64_t>(st.st_size), 0};
  }

  Result Close(int fd) override {
    if (::close(fd) != 0 && errno != EINTR) return Fail();
    return Result{};
  }

  Result Remove(const std::string& name) override {
    if (::unlink(name.c_str()) != 0) return Fail();
    return Result{};
  }

  Result RenameNoReplace(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return Result{};
    }
    if (errno != EINVAL && errno != ENOSYS) return Fail();
    // File systems without the no-replace flag: a hard link refuses an existing
    // name just the same, then the old name goes.
    if (::link(from.c_str(), to.c_str()) != 0) return Fail();
    if (::unlink(from.c_str()) != 0) return Fail();
    return Result{};
  }

  Result Stat(const std::string& name, FileInfo* info) override {
    *info = FileInfo{};
    struct stat st;
    info->is_link = ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    if (::stat(name.c_str(), &st) != 0) {
      if (errno == ENOENT) return Result{};
      return Fail();
    }
    info->exists = true;
    info->is_directory = S_ISDIR(st.st_mode);
    info->writable = (st.st_mode & 0222) != 0;
    info->is_special = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    info->is_pipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    info->device = static_cast<uint64_t>(st.st_dev);
    info->inode = static_cast<uint64_t>(st.st_ino);
    return Result{};
  }

  Result Reserve(int fd, uint64_t offset, uint64_t length) override {
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length)) != 0) {
      return Fail();
    }
    return Result{};
  }

  Result Truncate(int fd, uint64_t length) override {
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0) return Fail();
    return Result{};
  }

 private:
  static Result Descriptor(int fd) {
    if (fd < 0) return Fail();
    return Result{fd, 0};
  }
};

}  // namespace

Files& RealFiles() {
  static PosixFiles files;
  return files;
}

}  // namespace haldup::host
