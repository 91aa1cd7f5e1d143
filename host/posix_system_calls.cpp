// The POSIX host's table of system calls, the calls that only some hosts
// have, and the errno table (host/posix_system_calls.h has the map of the
// rooms).
#include "host/posix_system_calls.h"

#include <cerrno>
#include <sys/file.h>
#include <sys/ioctl.h>
#if HALDUP_HAVE_DIRECT_SYSCALLS
#include <sys/syscall.h>
#endif
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace haldup::host::posix {
namespace {

// The real calls. Each entry is a function of its own (a call that the C
// library declares variadic, overloaded or inline has no address of the
// entry's type).
constexpr SystemCalls RealCalls() {
  SystemCalls calls{};
  calls.open = [](const char* path, int flags) { return ::open(path, flags); };
  calls.openat = [](int dir, const char* name, int flags, mode_t mode) { return ::openat(dir, name, flags, mode); };
  calls.close = [](int fd) { return ::close(fd); };
  calls.read = [](int fd, void* buffer, size_t n) { return ::read(fd, buffer, n); };
  calls.write = [](int fd, const void* buffer, size_t n) { return ::write(fd, buffer, n); };
  calls.lseek = [](int fd, off_t offset, int whence) { return ::lseek(fd, offset, whence); };
  calls.fstat = [](int fd, struct stat* st) { return ::fstat(fd, st); };
  calls.fstatat = [](int dir, const char* name, struct stat* st, int flags) { return ::fstatat(dir, name, st, flags); };
  calls.stat = [](const char* path, struct stat* st) { return ::stat(path, st); };
  calls.lstat = [](const char* path, struct stat* st) { return ::lstat(path, st); };
  calls.fcntl = [](int fd, int command, void* argument) { return ::fcntl(fd, command, argument); };
  calls.ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
  calls.unlinkat = [](int dir, const char* name, int flags) { return ::unlinkat(dir, name, flags); };
  calls.linkat = [](int from_dir, const char* from, int to_dir, const char* to, int flags) {
    return ::linkat(from_dir, from, to_dir, to, flags);
  };
#if HALDUP_HAVE_RENAMEAT2
  calls.renameat2 = [](int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    return ::renameat2(from_dir, from, to_dir, to, flags);
  };
#endif
#if HALDUP_HAVE_FALLOCATE_KEEP_SIZE
  calls.fallocate = [](int fd, int mode, off_t offset, off_t length) { return ::fallocate(fd, mode, offset, length); };
#endif
  calls.mkdir = [](const char* path, mode_t mode) { return ::mkdir(path, mode); };
  calls.chmod = [](const char* path, mode_t mode) { return ::chmod(path, mode); };
  calls.fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); };
  calls.lchown = [](const char* path, uid_t user, gid_t group) { return ::lchown(path, user, group); };
  calls.fchown = [](int fd, uid_t user, gid_t group) { return ::fchown(fd, user, group); };
  calls.flock = [](int fd, int operation) { return ::flock(fd, operation); };
  calls.readlink = [](const char* path, char* buffer, size_t size) { return ::readlink(path, buffer, size); };
  calls.getrlimit = [](int resource, struct rlimit* limit) {
    return ::getrlimit(static_cast<decltype(RLIMIT_FSIZE)>(resource), limit);
  };
  calls.getpwuid_r = [](uid_t user, struct passwd* entry, char* buffer, size_t size, struct passwd** found) {
    return ::getpwuid_r(user, entry, buffer, size, found);
  };
  // On Linux by a system call rather than the C library's geteuid: that one
  // is asked only for the lock place, and the pages of the library around it
  // would add some 64 KiB to a run's resident memory.
  // Where the kernel keeps the old 16-bit call beside the full one (32-bit
  // x86, ARM), the full one: the old one answers 65534 for any larger user.
#if HALDUP_HAVE_DIRECT_SYSCALLS && defined(SYS_geteuid32)
  calls.geteuid = [] { return static_cast<uid_t>(::syscall(SYS_geteuid32)); };
#elif HALDUP_HAVE_DIRECT_SYSCALLS
  calls.geteuid = [] { return static_cast<uid_t>(::syscall(SYS_geteuid)); };
#else
  calls.geteuid = [] { return ::geteuid(); };
#endif
  calls.umask = [](mode_t mask) { return ::umask(mask); };
  calls.signal = [](int number, SignalHandler handler) { return ::signal(number, handler); };
  calls.poll = [](struct pollfd* fds, nfds_t count, int timeout) { return ::poll(fds, count, timeout); };
  calls.tcgetsid = [](int fd) { return ::tcgetsid(fd); };
  calls.getsid = [](pid_t process) { return ::getsid(process); };
  calls.ioctl = [](int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); };
  calls.tcflush = [](int fd, int queue) { return ::tcflush(fd, queue); };
  calls.sigaction = [](int number, const struct sigaction* action, struct sigaction* before) {
    return ::sigaction(number, action, before);
  };
  // On Linux a system call, not the C library's clock_gettime: that one reads
  // the clock through the vDSO, whose pages add some 100 KiB to a run's
  // resident memory the first time they are read. The holding console reads
  // the clock only now and then, so the call costs nothing that shows.
#if HALDUP_HAVE_DIRECT_SYSCALLS
  calls.clock_gettime = [](clockid_t clock, struct timespec* now) {
    return static_cast<int>(::syscall(SYS_clock_gettime, clock, now));
  };
#else
  calls.clock_gettime = [](clockid_t clock, struct timespec* now) { return ::clock_gettime(clock, now); };
#endif
  return calls;
}

// Constant-initialized: in place before any constructor of another file runs.
constinit SystemCalls calls_in_use = RealCalls();

}  // namespace

const SystemCalls& Sys() { return calls_in_use; }

SystemCalls SetSystemCalls(const SystemCalls& calls) {
  const SystemCalls before = calls_in_use;
  calls_in_use = calls;
  return before;
}

Failure FailureOf(int error) {
  switch (error) {
    case 0:
      return Failure::kNone;
    case ENOENT:
      return Failure::kNotFound;
    case ENOTDIR:
      return Failure::kNoFolder;
    case ENAMETOOLONG:
      return Failure::kNameTooLong;
    case ELOOP:
      return Failure::kLinkLoop;
    case EMFILE:
    case ENFILE:
      return Failure::kTooManyOpen;
    case EACCES:
    case EPERM:
    case ETXTBSY:
    case ENOTEMPTY:
      return Failure::kAccessDenied;
    case EISDIR:
      return Failure::kIsFolder;
    case EEXIST:
      return Failure::kExists;
    case ENOSPC:
      return Failure::kDiskFull;
    case EFBIG:
      return Failure::kTooLarge;
    case EBADF:
      return Failure::kBadHandle;
    case EINVAL:
      return Failure::kInvalid;
    case ENOMEM:
      return Failure::kNoMemory;
    case EXDEV:
      return Failure::kNotSameDevice;
    case EROFS:
      return Failure::kWriteProtected;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM  // not every C library names the empty drive
    case ENOMEDIUM:
#endif
      return Failure::kNotReady;
    case EOPNOTSUPP:
#if defined(ENOTSUP) && ENOTSUP != EOPNOTSUPP
    case ENOTSUP:
#endif
      return Failure::kNotSupported;
    case EINTR:
      return Failure::kInterrupted;
    default:  // EIO and whatever else the device or the system says
      return Failure::kDeviceFailure;
  }
}

Result Fail() { return Result{-1, FailureOf(errno)}; }

uid_t EffectiveUser() { return Sys().geteuid(); }

int OpenFolderForLookups(int dir, const char* name, bool follow) {
  const int no_follow = follow ? 0 : O_NOFOLLOW;
#ifdef O_PATH
  return Sys().openat(dir, name, O_PATH | O_DIRECTORY | O_CLOEXEC | no_follow, 0);
#else
  return Sys().openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow, 0);
#endif
}

int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to) {
#if HALDUP_HAVE_RENAMEAT2
  if (Sys().renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // Hosts, or file systems, without the no-replace flag: a hard link refuses
  // an existing name just the same, then the old name goes.
  if (Sys().linkat(from_dir, from, to_dir, to, 0) != 0) return -1;
  return Sys().unlinkat(from_dir, from, 0);
}

Failure PathBuffer::Assign(std::string_view name) {
  Cut(0);
  if (name.size() >= kRoom) return Failure::kNameTooLong;
  if (name.find('\0') != std::string_view::npos) return Failure::kInvalid;
  if (!name.empty()) std::memcpy(bytes_, name.data(), name.size());
  SetSize(name.size());
  return Failure::kNone;
}

bool PathBuffer::Append(std::string_view more) {
  if (more.size() >= kRoom - size_) return false;
  if (!more.empty()) std::memcpy(bytes_ + size_, more.data(), more.size());
  SetSize(size_ + more.size());
  return true;
}

void PathBuffer::Cut(size_t size) {
  if (size < size_) SetSize(size);
}

void PathBuffer::SetSize(size_t size) {
  size_ = size;
  if (size != 0) bytes_[size] = '\0';
}

namespace {

// The digits of `value` in `base`, at least `width` of them.
bool AppendDigits(PathBuffer& out, uint64_t value, unsigned base, int width) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value % base];
    value /= base;
  } while (value != 0);
  while (n < width && n < static_cast<int>(sizeof digits)) digits[n++] = '0';
  char text[sizeof digits];
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  return out.Append(std::string_view(text, static_cast<size_t>(n)));
}

}  // namespace

bool AppendDecimal(PathBuffer& out, uint64_t value) { return AppendDigits(out, value, 10, 1); }
bool AppendHex(PathBuffer& out, uint64_t value, int width) { return AppendDigits(out, value, 16, width); }

std::string_view UserRuntimeDirectory(uid_t user, std::span<char, kRuntimeDirectoryRoom> room) {
#if HALDUP_HAVE_RUN_USER
  constexpr std::string_view kRunUser = "/run/user/";
  std::memcpy(room.data(), kRunUser.data(), kRunUser.size());
  size_t size = kRunUser.size();
  char digits[12];
  int n = 0;
  uint64_t value = user;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) room[size++] = digits[--n];
  return std::string_view(room.data(), size);
#else
  (void)user;
  (void)room;
  return std::string_view();
#endif
}

// posix_fallocate is never the fallback: it lengthens the file, so a failed
// or killed run would leave zeros after its rows.
int ReserveKeepingLength(int fd, uint64_t offset, uint64_t length) {
#if HALDUP_HAVE_FALLOCATE_KEEP_SIZE
  return Sys().fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length));
#elif HALDUP_HAVE_F_PREALLOCATE
  // macOS allocates from the file's physical end: only what lies beyond the
  // blocks it already has.
  struct stat st;
  if (Sys().fstat(fd, &st) != 0) return -1;
  const uint64_t allocated = static_cast<uint64_t>(st.st_blocks) * 512;
  if (offset + length <= allocated) return 0;
  fstore_t store = {F_ALLOCATEALL, F_PEOFPOSMODE, 0, static_cast<off_t>(offset + length - allocated), 0};
  return Sys().fcntl(fd, F_PREALLOCATE, &store) == -1 ? -1 : 0;
#else
  (void)fd;
  (void)offset;
  (void)length;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

}  // namespace haldup::host::posix
