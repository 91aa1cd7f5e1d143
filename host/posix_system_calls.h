// The POSIX host's system calls, all through one table, and its one table of
// errno values.
//
// Map of the POSIX host's file services (each room calls only the rooms below
// it; the console, posix_console.cpp, and the stack limit, stack.cpp, call
// the system through this room's table too):
//   posix_files.cpp         the plain file calls (RealFileSystem): open, create,
//                           read, write, ..., rename, stat, links; LockRun and
//                           Unlock put the two rooms below together
//   posix_run_lock.cpp      the run's turn: locks on folders and files, the
//                           user's lock place and its slots
//   posix_run_names.cpp     the folder-relative names of a run: held folders,
//                           missing folders held as the nearest existing one,
//                           the record of the run's own files
//   posix_system_calls.cpp  this room: the table of system calls, the calls
//                           that only some hosts have (each with its POSIX
//                           fallback), and errno -> Failure
// The rooms above never call the system but through Sys(), and the file
// services never read errno but through FailureOf.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <climits>
#include <cstddef>
#include <span>
#include <string_view>

#include "host/files.h"

namespace haldup::host::posix {

// A name as the system calls take it: its bytes and a terminating NUL, in a
// fixed room of PATH_MAX bytes (the longest path the system takes, with its
// terminator). The host keeps the names of a call in rooms of its own, made
// once, so that no call allocates and no frame holds a path.
class PathBuffer {
 public:
  static constexpr size_t kRoom = PATH_MAX;

  // Made empty without a write to the room: a room that no call takes costs
  // no page of memory.
  PathBuffer() = default;
  PathBuffer(const PathBuffer&) = delete;
  PathBuffer& operator=(const PathBuffer&) = delete;

  // Holds `name`: kNone; kNameTooLong for a name that the room cannot hold
  // with its terminator, kInvalid for one holding a NUL byte (which no system
  // call can take). On failure the buffer holds the empty name.
  Failure Assign(std::string_view name);
  // Appends `more`; false, and the name as it was, when it would not fit.
  bool Append(std::string_view more);
  // Keeps the first `size` bytes (no more than it holds).
  void Cut(size_t size);
  // The room itself, for a call that writes a name there (readlink), and the
  // length that call wrote, which must leave room for the terminator.
  char* room() { return bytes_; }
  void SetSize(size_t size);

  const char* c_str() const { return size_ == 0 ? "" : bytes_; }
  std::string_view view() const { return std::string_view(c_str(), size_); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  size_t size_ = 0;
  char bytes_[kRoom];
};

using SignalHandler = void (*)(int);

// Every system call the POSIX host makes. Each entry behaves as the call it
// is named after: on failure it returns -1 (geteuid, getsid's own process,
// umask and signal's SIG_ERR aside) and leaves the reason in errno. An entry that this build never calls (its
// host lacks the call, or HALDUP_POSIX_FALLBACKS chose the fallback) is null.
struct SystemCalls {
  int (*open)(const char* path, int flags);
  int (*openat)(int dir, const char* name, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, size_t n);
  ssize_t (*write)(int fd, const void* buffer, size_t n);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fstat)(int fd, struct stat* st);
  int (*fstatat)(int dir, const char* name, struct stat* st, int flags);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  int (*fcntl)(int fd, int command, void* argument);
  int (*ftruncate)(int fd, off_t length);
  int (*unlinkat)(int dir, const char* name, int flags);
  int (*linkat)(int from_dir, const char* from, int to_dir, const char* to, int flags);
  int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
  int (*fallocate)(int fd, int mode, off_t offset, off_t length);
  int (*mkdir)(const char* path, mode_t mode);
  int (*chmod)(const char* path, mode_t mode);
  int (*fchmod)(int fd, mode_t mode);
  int (*lchown)(const char* path, uid_t user, gid_t group);
  int (*fchown)(int fd, uid_t user, gid_t group);
  int (*flock)(int fd, int operation);
  ssize_t (*readlink)(const char* path, char* buffer, size_t size);
  int (*getrlimit)(int resource, struct rlimit* limit);
  // 0 or an errno value (not -1), as the call itself reports.
  int (*getpwuid_r)(uid_t user, struct passwd* entry, char* buffer, size_t size, struct passwd** found);
  uid_t (*geteuid)();
  mode_t (*umask)(mode_t mask);
  SignalHandler (*signal)(int number, SignalHandler handler);
  // The console's.
  int (*poll)(struct pollfd* fds, nfds_t count, int timeout);
  pid_t (*tcgetsid)(int fd);
  pid_t (*getsid)(pid_t process);
  int (*ioctl)(int fd, unsigned long request, void* argument);
  int (*tcflush)(int fd, int queue);
  int (*sigaction)(int number, const struct sigaction* action, struct sigaction* before);
  int (*clock_gettime)(clockid_t clock, struct timespec* now);
};

// The table in use: the real calls, unless a test has put others in place.
const SystemCalls& Sys();

// Puts `calls` in place of the table and yields the one it replaces. For
// tests alone, which replace an entry of a copy of Sys() and put the old table
// back when done; the programs never call it.
SystemCalls SetSystemCalls(const SystemCalls& calls);

// The host's one table of errno values: the kind of failure each one is.
Failure FailureOf(int error);

// A failed call: count -1, the kind of errno.
Result Fail();

// --- Calls that not every POSIX host has, each in one function of its own so
// that another host's form replaces it alone. Each returns as its system call
// does (-1 with errno).

// The effective user.
uid_t EffectiveUser();

// A descriptor of the folder `name` (from `dir`) that serves lookups relative
// to it (openat and the like) and fstat, and needs no right to read the
// folder; a link as `name` is followed only when `follow`.
int OpenFolderForLookups(int dir, const char* name, bool follow);

// Renames without ever replacing the new name: 0, or -1 with errno.
int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to);

// The run-time directory that the system makes for `user` at login, written
// into `room` (kRuntimeDirectoryRoom bytes hold any); empty where the host has
// none.
inline constexpr size_t kRuntimeDirectoryRoom = 32;
std::string_view UserRuntimeDirectory(uid_t user, std::span<char, kRuntimeDirectoryRoom> room);

// Appends `value` in decimal (hexadecimal: lower case, padded with zeros to
// `width` digits) to `out`; false when it does not fit. Names are built by
// hand, not by the printf family: a run would otherwise bring the C library's
// formatting code into its resident memory only for them.
bool AppendDecimal(PathBuffer& out, uint64_t value);
bool AppendHex(PathBuffer& out, uint64_t value, int width);

// Reserves disk space for the bytes [offset, offset + length) of the file
// without changing its length: 0, or -1 with errno (EOPNOTSUPP where the host
// has no such call).
int ReserveKeepingLength(int fd, uint64_t offset, uint64_t length);

}  // namespace haldup::host::posix
