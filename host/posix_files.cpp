// POSIX implementation of the host file services.
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "host/files.h"

namespace haldup::host {
namespace {

Result Fail() { return Result{-1, errno}; }

// The most links followed from one name: the system's own limit for a path.
constexpr int kMostLinks = 40;

// A lock file's name: the locked name's directory (device, inode) and a 64-bit
// FNV-1a hash of its last component, so that every spelling of the directory
// gives the same lock and a long name gives a short lock name.
uint64_t NameHash(const std::string& text) {
  uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3u;
  }
  return h;
}

// Appends `value` in lower-case hexadecimal, padded with zeros to `width`
// digits. The lock path is built by hand, not by the printf family: a run would
// otherwise bring the C library's formatting code into its resident memory only
// for this name.
void AppendHex(std::string& out, uint64_t value, int width) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value & 0xf];
    value >>= 4;
  } while (value != 0);
  for (int pad = n; pad < width; ++pad) out += '0';
  while (n > 0) out += digits[--n];
}

// The effective user, by a system call rather than the C library's geteuid:
// that one is asked only for the lock directory, and the pages of the library
// around it would add some 64 KiB to a run's resident memory.
uid_t EffectiveUser() { return static_cast<uid_t>(::syscall(SYS_geteuid)); }

// Whether `path` is a directory of this user's alone, not a link, that no one
// else can write: lock files there cannot be taken, replaced or held by others.
bool PrivateDirectory(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == EffectiveUser() &&
         (st.st_mode & 022) == 0;
}

// Where this user's lock files live: the user's run-time directory that the
// system makes at login, else a private directory of its own under /tmp.
// Empty when neither can be had safely.
std::string LockDirectory() {
  const unsigned uid = static_cast<unsigned>(EffectiveUser());
  std::string run = "/run/user/" + std::to_string(uid);
  if (PrivateDirectory(run.c_str())) {
    std::string dir = run + "/haldup";
    if ((::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) && PrivateDirectory(dir.c_str())) return dir;
  }
  std::string dir = "/tmp/haldup-" + std::to_string(uid);
  if ((::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) && PrivateDirectory(dir.c_str())) return dir;
  return std::string();
}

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
  PosixFiles() {
    HoldStandardStreams();
    // A file-size limit (ulimit -f) is a full disk: the write that meets it
    // stores fewer bytes and the run goes on to report it, instead of being
    // killed with a partial file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    umask_ = ::umask(0);
    ::umask(umask_);
  }

  Result Open(const std::string& name) override {
    return Descriptor(::open(name.c_str(), O_RDWR | O_CLOEXEC));
  }

  Result Create(const std::string& name) override { return Make(name, O_TRUNC); }

  Result OpenOrCreate(const std::string& name) override { return Make(name, 0); }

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

  // A POSIX name is its bytes: other spellings of an existing file are told
  // by its identity.
  bool SameName(const std::string& a, const std::string& b) override { return a == b; }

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
    info->is_block_device = S_ISBLK(st.st_mode);
    info->links = static_cast<uint64_t>(st.st_nlink);
    info->device = static_cast<uint64_t>(st.st_dev);
    info->inode = static_cast<uint64_t>(st.st_ino);
    return Result{};
  }

  Result Reserve(int fd, uint64_t offset, uint64_t length) override {
    // Space reserved past the file-size limit could never be written: the
    // system reserves it all the same, so the limit is checked here.
    struct rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        offset + length > limit.rlim_cur) {
      return Result{-1, EFBIG};
    }
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length)) != 0) {
      return Fail();
    }
    return Result{};
  }

  Result Truncate(int fd, uint64_t length) override {
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0) return Fail();
    return Result{};
  }

  Result LockName(const std::string& name) override {
    const size_t slash = name.find_last_of('/');
    const std::string directory =
        slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    struct stat st;
    if (::stat(directory.c_str(), &st) != 0) return Fail();
    if (lock_directory_.empty()) lock_directory_ = LockDirectory();
    if (lock_directory_.empty()) return Result{-1, EACCES};
    // lock_directory_/DEV-INO-HASH.lock, the hash in 16 digits.
    std::string path = lock_directory_;
    path += '/';
    AppendHex(path, static_cast<uint64_t>(st.st_dev), 1);
    path += '-';
    AppendHex(path, static_cast<uint64_t>(st.st_ino), 1);
    path += '-';
    AppendHex(path, NameHash(last), 16);
    path += ".lock";
    for (;;) {
      int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0) return Fail();
      // A signal that a handler caught (the break key of a program that
      // catches it) ends the wait with EINTR, so that the program can act on it.
      if (::flock(fd, LOCK_EX) != 0) {
        Result failed = Fail();
        ::close(fd);
        return failed;
      }
      // The holder before removes the lock file as it lets go: a lock taken
      // on a file that no longer bears the name guards nothing, and the next
      // try takes the name's new file.
      struct stat held, named;
      if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        locks_.emplace_back(fd, path);
        return Result{fd, 0};
      }
      ::close(fd);
    }
  }

  Result Unlock(int64_t lock) override {
    auto held = locks_.begin();
    while (held != locks_.end() && held->first != lock) ++held;
    if (held == locks_.end()) return Result{-1, EBADF};
    // Removed while still held, so that no one else can be holding it: the
    // directory keeps no file for a name that is no longer in use.
    ::unlink(held->second.c_str());
    ::close(held->first);
    locks_.erase(held);
    return Result{};
  }

  Result ResolveLink(const std::string& name, std::string* file) override {
    std::string current = name;
    for (int followed = 0;; ++followed) {
      struct stat st;
      if (::lstat(current.c_str(), &st) != 0) {
        if (errno != ENOENT) return Fail();
        break;  // a missing file is named as it is
      }
      if (!S_ISLNK(st.st_mode)) break;
      if (followed == kMostLinks) return Result{-1, ELOOP};
      char text[PATH_MAX];
      ssize_t n = ::readlink(current.c_str(), text, sizeof text);
      if (n < 0) return Fail();
      if (static_cast<size_t>(n) == sizeof text) return Result{-1, ENAMETOOLONG};
      std::string target(text, static_cast<size_t>(n));
      const size_t slash = current.find_last_of('/');
      if (target.empty() || target[0] == '/' || slash == std::string::npos) {
        current = target;
      } else {
        current = current.substr(0, slash + 1) + target;
      }
    }
    *file = current;
    return Result{};
  }

 private:
  static Result Descriptor(int fd) {
    if (fd < 0) return Fail();
    return Result{fd, 0};
  }

  // Opens `name` for reading and writing, creating it when it is missing;
  // `existing` is added to the flags for a file that exists (O_TRUNC empties
  // it). A new file is made only where the name itself is free (O_EXCL never
  // follows a link), and gets the owner's read and write whatever the umask
  // took away.
  Result Make(const std::string& name, int existing) {
    constexpr int kTries = 8;  // the name keeps appearing and going: give up
    for (int i = 0; i < kTries; ++i) {
      int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        if ((umask_ & 0600) != 0) ::fchmod(fd, (0666 & ~umask_) | 0600);
        return Result{fd, 0};
      }
      if (errno != EEXIST) return Fail();
      fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | existing);
      if (fd >= 0) return Result{fd, 0};
      if (errno != ENOENT) return Fail();
      // Taken, yet nothing to open: a link that leads nowhere (no file is
      // made through it), or a name that went meanwhile (try again).
      struct stat st;
      if (::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return Result{-1, EACCES};
    }
    return Result{-1, EACCES};
  }

  mode_t umask_ = 0;
  std::string lock_directory_;
  // The held locks: descriptor and lock file. A run holds one at a time, so a
  // short list searched in turn does (the tree of a map would add its own code
  // pages to the run's resident memory).
  std::vector<std::pair<int, std::string>> locks_;
};

}  // namespace

Files& RealFiles() {
  static PosixFiles files;
  return files;
}

}  // namespace haldup::host
