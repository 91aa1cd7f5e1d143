// POSIX implementation of the host file services.
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#if HALDUP_HAVE_DIRECT_SYSCALLS
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/files.h"
#include "host/hash.h"

namespace haldup::host {
namespace {

// The host's one table of errno values: the kind of failure each one is.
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



// Appends `value` in lower-case hexadecimal, padded with zeros to `width`
// digits. Lock names are built by hand, not by the printf family: a run would
// otherwise bring the C library's formatting code into its resident memory only
// for them.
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

// --- Calls that not every POSIX host has, each in one function of its own so
// that another host's form replaces it alone.

// The effective user, on Linux by a system call rather than the C library's
// geteuid: that one is asked only for the lock place, and the pages of the
// library around it would add some 64 KiB to a run's resident memory.
uid_t EffectiveUser() {
#if HALDUP_HAVE_DIRECT_SYSCALLS
  return static_cast<uid_t>(::syscall(SYS_geteuid));
#else
  return ::geteuid();
#endif
}

// A descriptor of the folder `name` (from `dir`) that serves lookups relative
// to it (openat and the like) and fstat, and needs no right to read the
// folder; a link as `name` is followed only when `follow`. -1 with errno.
int OpenFolderForLookups(int dir, const char* name, bool follow) {
  const int no_follow = follow ? 0 : O_NOFOLLOW;
#ifdef O_PATH
  return ::openat(dir, name, O_PATH | O_DIRECTORY | O_CLOEXEC | no_follow);
#else
  return ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow);
#endif
}

// Renames without ever replacing the new name: 0, or -1 with errno.
int RenameNoReplaceAt(int from_dir, const char* from, int to_dir, const char* to) {
#if HALDUP_HAVE_RENAMEAT2
  if (::renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // Hosts, or file systems, without the no-replace flag: a hard link refuses
  // an existing name just the same, then the old name goes.
  if (::linkat(from_dir, from, to_dir, to, 0) != 0) return -1;
  return ::unlinkat(from_dir, from, 0);
}

// The run-time directory that the system makes for `user` at login, or empty
// where the host has none.
std::string UserRuntimeDirectory(uid_t user) {
#if HALDUP_HAVE_RUN_USER
  return "/run/user/" + std::to_string(user);
#else
  (void)user;
  return std::string();
#endif
}

// Reserves disk space for the bytes [offset, offset + length) of the file
// without changing its length: 0, or -1 with errno (EOPNOTSUPP where the host
// has no such call). posix_fallocate is never the fallback: it lengthens the
// file, so a failed or killed run would leave zeros after its rows.
int ReserveKeepingLength(int fd, uint64_t offset, uint64_t length) {
#if HALDUP_HAVE_FALLOCATE_KEEP_SIZE
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length));
#elif HALDUP_HAVE_F_PREALLOCATE
  // macOS allocates from the file's physical end: only what lies beyond the
  // blocks it already has.
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  const uint64_t allocated = static_cast<uint64_t>(st.st_blocks) * 512;
  if (offset + length <= allocated) return 0;
  fstore_t store = {F_ALLOCATEALL, F_PEOFPOSMODE, 0, static_cast<off_t>(offset + length - allocated), 0};
  return ::fcntl(fd, F_PREALLOCATE, &store) == -1 ? -1 : 0;
#else
  (void)fd;
  (void)offset;
  (void)length;
  errno = EOPNOTSUPP;
  return -1;
#endif
}

// --- The user's lock place.

// Whether `st` is a directory of `user`'s whose mode lets no one else in for
// `others` (022: write; 077: anything).
bool OwnDirectory(const struct stat& st, uid_t user, mode_t others) {
  return S_ISDIR(st.st_mode) && st.st_uid == user && (st.st_mode & others) == 0;
}

// Makes or takes the private folder `path` of `user` (no link, the user's, no
// right for anyone else) as a descriptor for lookups; -1 when it cannot be had
// safely. One that root makes for another user is given to that user at once
// (no one else can enter it meanwhile). A folder of the user's own that grants
// its owner less than everything (made under a umask that took the owner's
// rights) gets them back: no one else could enter it either.
int PrivateFolder(const std::string& path, uid_t user) {
  if (::mkdir(path.c_str(), 0700) == 0) {
    if (user != EffectiveUser() && ::lchown(path.c_str(), user, static_cast<gid_t>(-1)) != 0) return -1;
  } else if (errno != EEXIST) {
    return -1;
  }
  struct stat named;
  if (::lstat(path.c_str(), &named) != 0 || !OwnDirectory(named, user, 077)) return -1;
  if ((named.st_mode & 0700) != 0700 && ::chmod(path.c_str(), 0700) != 0) return -1;
  int fd = OpenFolderForLookups(AT_FDCWD, path.c_str(), false);
  if (fd < 0) return -1;
  struct stat held;
  if (::fstat(fd, &held) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino ||
      !OwnDirectory(held, user, 077)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The home folder of `user` as the password database names it (never $HOME:
// the programs read no environment), or empty where it names none.
std::string HomeOf(uid_t user) {
  struct passwd entry;
  struct passwd* found = nullptr;
  std::string buffer(4096, '\0');
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return std::string();
  }
  return found->pw_dir;
}

// How many names under /tmp a user's lock place may take: another user may
// make any of them first (a file, a folder of theirs, a link), and then the
// next one serves.
constexpr int kTmpPlaces = 4;

// Where the lock files of `user` live: the user's run-time directory, else the
// first of kTmpPlaces names under /tmp that is, or can be made, a private
// folder of the user's, else a private folder in the user's home. A place that
// another user owns, that is a link, or whose mode lets others in is never
// used, so that no one else can take or spoil the place where the user's runs
// meet: -1 when none can be had.
int OpenLockPlace(uid_t user) {
  const std::string run = UserRuntimeDirectory(user);
  struct stat st;
  if (!run.empty() && ::lstat(run.c_str(), &st) == 0 && OwnDirectory(st, user, 022)) {
    int fd = PrivateFolder(run + "/haldup", user);
    if (fd >= 0) return fd;
  }
  std::string tmp = "/tmp/haldup-" + std::to_string(static_cast<unsigned>(user));
  for (int n = 0; n < kTmpPlaces; ++n) {
    int fd = PrivateFolder(n == 0 ? tmp : tmp + "-" + std::to_string(n), user);
    if (fd >= 0) return fd;
  }
  const std::string home = HomeOf(user);
  if (!home.empty() && ::lstat(home.c_str(), &st) == 0 && OwnDirectory(st, user, 022)) {
    return PrivateFolder(home + "/.haldup-locks", user);
  }
  return -1;
}

// Lock files per name are slots: a name's slot is a hash of its folder's
// identity and its last component, so that the lock place never holds more
// than kLockSlots files, whatever killed runs leave (a run removes its own as
// it lets go). Two names that share a slot only take turns.
constexpr uint64_t kLockSlots = 1024;

uint64_t SlotOf(const struct stat& folder, const std::string& last) {
  uint64_t h = Hash(kHashStart, &folder.st_dev, sizeof folder.st_dev);
  h = Hash(h, &folder.st_ino, sizeof folder.st_ino);
  return Hash(h, last.data(), last.size()) % kLockSlots;
}

std::string SlotName(uint64_t slot) {
  std::string name = "slot-";
  AppendHex(name, slot, 3);
  name += ".lock";
  return name;
}

// The directory part of `name` as spelled ("" for none, "/" for the root)
// and its last component.
void SplitName(const std::string& name, std::string* directory, std::string* last) {
  const size_t slash = name.find_last_of('/');
  if (slash == std::string::npos) {
    directory->clear();
    *last = name;
    return;
  }
  *directory = slash == 0 ? std::string("/") : name.substr(0, slash);
  *last = name.substr(slash + 1);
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

class PosixFiles final : public FileSystem {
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

  Result Open(const std::string& name, OpenOf of) override {
    const NameAt at = Place(name);
    if (!at.missing.empty()) return InMissingFolder(at);
    int fd = ::openat(at.dir, at.name.c_str(), kOpenFlags);
    if (fd < 0) return errno == ELOOP ? LinkRefused(at) : Fail();
    return Checked(fd, false, at, of);
  }

  Result Create(const std::string& name, NewFile kind) override { return Make(name, true, kind); }

  Result OpenOrCreate(const std::string& name, NewFile kind) override { return Make(name, false, kind); }

  Result Read(int fd, void* buffer, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t got = ::read(fd, static_cast<char*>(buffer) + done, n - done);
      if (got < 0) {
        if (errno == EINTR) continue;
        return Result{static_cast<int64_t>(done), FailureOf(errno)};
      }
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return Result{static_cast<int64_t>(done)};
  }

  Result Write(int fd, const void* buffer, size_t n) override {
    size_t done = 0;
    while (done < n) {
      ssize_t put = ::write(fd, static_cast<const char*>(buffer) + done, n - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        // A full disk is a short count, as the DOS write reports it.
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;
        return Result{static_cast<int64_t>(done), FailureOf(errno)};
      }
      if (put == 0) break;
      done += static_cast<size_t>(put);
    }
    return Result{static_cast<int64_t>(done)};
  }

  Result Seek(int fd, uint64_t offset) override {
    off_t at = ::lseek(fd, static_cast<off_t>(offset), SEEK_SET);
    if (at < 0) return Fail();
    return Result{static_cast<int64_t>(at)};
  }

  Result Size(int fd) override {
    struct stat st;
    if (::fstat(fd, &st) != 0) return Fail();
    return Result{static_cast<int64_t>(st.st_size)};
  }

  Result Close(int fd) override {
    if (::close(fd) != 0 && errno != EINTR) return Fail();
    return Result{};
  }

  Result Remove(const std::string& name) override {
    const NameAt at = Place(name);
    if (!at.missing.empty()) return InMissingFolder(at);
    if (::unlinkat(at.dir, at.name.c_str(), 0) != 0) return Fail();
    Forget(at);
    return Result{};
  }

  Result RenameNoReplace(const std::string& from, const std::string& to) override {
    const NameAt old_name = Place(from);
    const NameAt new_name = Place(to);
    if (!old_name.missing.empty()) return InMissingFolder(old_name);
    if (!new_name.missing.empty()) return InMissingFolder(new_name);
    struct stat moving;
    if (::fstatat(old_name.dir, old_name.name.c_str(), &moving, AT_SYMLINK_NOFOLLOW) != 0) return Fail();
    // What the caller looked at was a file; a link, a file with other names
    // that the run did not know of, or anything else there now came
    // meanwhile, and stays where it is.
    if (!S_ISREG(moving.st_mode) || (moving.st_nlink > 1 && !MayShare(moving)) || !IsTheRunsOwn(old_name, moving)) {
      return Result{-1, FailureOf(EACCES)};
    }
    if (RenameNoReplaceAt(old_name.dir, old_name.name.c_str(), new_name.dir, new_name.name.c_str()) != 0) {
      return Fail();
    }
    struct stat moved;
    if (::fstatat(new_name.dir, new_name.name.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
        (moved.st_dev != moving.st_dev || moved.st_ino != moving.st_ino)) {
      // Another process exchanged the old name's file between the look and
      // the move: what it put there goes back, and the move failed.
      RenameNoReplaceAt(new_name.dir, new_name.name.c_str(), old_name.dir, old_name.name.c_str());
      return Result{-1, FailureOf(EACCES)};
    }
    Forget(old_name);
    Know(new_name, moving, true);
    return Result{};
  }

  // A POSIX name is its bytes: other spellings of an existing file are told
  // by its identity.
  bool SameName(const std::string& a, const std::string& b) override { return a == b; }

  Result Stat(const std::string& name, FileInfo* info) override {
    *info = FileInfo{};
    const NameAt at = Place(name);
    if (!at.missing.empty()) {
      const Result missing = InMissingFolder(at);
      return missing.error == Failure::kNotFound ? Result{} : missing;
    }
    struct stat st;
    info->is_link = ::fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    if (::fstatat(at.dir, at.name.c_str(), &st, 0) != 0) {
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
      return Result{-1, FailureOf(EFBIG)};
    }
    if (ReserveKeepingLength(fd, offset, length) != 0) return Fail();
    return Result{};
  }

  Result Truncate(int fd, uint64_t length) override {
    if (::ftruncate(fd, static_cast<off_t>(length)) != 0) return Fail();
    return Result{};
  }

  Result LockRun(const std::string& source, const std::string& target, const std::string& temp) override {
    RunHold hold;
    // The folders first, before any wait: what is held is what the run's
    // checks looked at.
    for (const std::string* name : {&source, &target, &temp}) {
      if (!name->empty()) HoldFolder(hold, *name);
    }
    // The files that the run may open although they have other names: its
    // source and its target as they are now.
    for (const std::string* name : {&source, &target}) {
      struct stat st;
      const NameAt at = PlaceIn(hold, *name);
      if (!name->empty() && ::fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(st.st_mode) && st.st_nlink > 1) {
        hold.shared_files.emplace_back(st.st_dev, st.st_ino);
      }
    }
    // A lock place that cannot be had is no reason to take the folder's own
    // lock instead: anyone who may read the folder could hold that one and
    // keep the owner's runs waiting. The run is refused.
    if (const int taken = TakeTurns(hold, target, temp); taken != 0) {
      ReleaseTurns(hold);
      ReleaseFolders(hold);
      return Result{-1, FailureOf(taken == kPlaceFailed ? EACCES : taken)};
    }
    // What each name holds now that the run has its turn: the files that the
    // run may use under them, and the names where it knows there is none.
    for (const std::string* name : {&source, &target, &temp}) {
      if (!name->empty()) RecordName(hold, *name);
    }
    // What the result may grant: no more than the target file it replaces, as
    // it stands now that the run has its turn.
    struct stat replaced;
    const NameAt target_at = PlaceIn(hold, target);
    if (!target.empty() && target_at.missing.empty() &&
        ::fstatat(target_at.dir, target_at.name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(replaced.st_mode)) {
      hold.result_mode = static_cast<int>(replaced.st_mode & 0777);
    }
    hold.id = ++last_hold_;
    holds_.push_back(std::move(hold));
    return Result{holds_.back().id};
  }

  Result Unlock(int64_t lock) override {
    auto held = holds_.begin();
    while (held != holds_.end() && held->id != lock) ++held;
    if (held == holds_.end()) return Result{-1, FailureOf(EBADF)};
    ReleaseTurns(*held);
    ReleaseFolders(*held);
    holds_.erase(held);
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
      if (followed == kMostLinks) return Result{-1, FailureOf(ELOOP)};
      if (!MayFollow(current, st)) return Result{-1, FailureOf(EACCES)};
      // On the heap: a run keeps every frame small (see the stack check).
      std::string target(PATH_MAX, '\0');
      ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
      if (n < 0) return Fail();
      if (static_cast<size_t>(n) == target.size()) return Result{-1, FailureOf(ENAMETOOLONG)};
      target.resize(static_cast<size_t>(n));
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
  // Every open is for reading and writing, of the name itself (never through
  // a link), and never waits (a FIFO) or takes a terminal.
  static constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A failure of the lock place, told from the lock's own failures.
  static constexpr int kPlaceFailed = -2;

  // Where a name is looked up: a held folder and the last component, or the
  // current directory and the whole name.
  struct NameAt {
    int dir = AT_FDCWD;
    std::string name;
    // For a name whose folder did not exist when the run took its names: the
    // first missing component, under `dir`, the nearest folder that did.
    std::string missing;
  };

  struct HeldFolder {
    std::string spelling;  // the directory part of the names, as spelled
    int fd = -1;           // for lookups
    // Where the folder was missing: the path from the nearest existing folder,
    // which fd holds, down to it.
    std::string missing;
  };

  // One lock a run holds: its descriptor and, for a slot of a lock place, the
  // place and the slot file's name (removed as the lock goes).
  struct Turn {
    int fd = -1;
    int place = -1;
    std::string slot_name;
  };

  // A slot of the lock place of the user who owns the folder.
  struct SlotLock {
    uid_t owner;
    uint64_t slot;
    bool operator<(const SlotLock& o) const { return owner != o.owner ? owner < o.owner : slot < o.slot; }
    bool operator==(const SlotLock& o) const { return owner == o.owner && slot == o.slot; }
  };

  // A name of a run (as Place gives it) and what the run knows stands there:
  // the file it met there when it took its turn, or made or moved there
  // since; or nothing (`present` false: nothing stood there, or the run has
  // removed or moved away what did). moved_here when the run itself moved
  // that file to the name.
  struct NamedFile {
    int dir;
    std::string name;
    bool present;
    dev_t device;
    ino_t inode;
    bool moved_here;
  };

  // What LockRun took for one run.
  struct RunHold {
    int64_t id = 0;
    std::vector<HeldFolder> folders;
    std::vector<Turn> turns;
    std::vector<std::pair<dev_t, ino_t>> shared_files;
    // The file that each name of the run has held since the run had it there.
    std::vector<NamedFile> own_files;
    // The permission bits of the target file found when the run took its
    // names (NewFile::kResult); -1 when there was no plain file there.
    int result_mode = -1;
  };

  // A lock on a file or folder itself, by a read-only descriptor: opened
  // from `dir` by `name`, and known by its identity.
  struct FileLock {
    dev_t device;
    ino_t inode;
    int dir;
    std::string name;
    bool operator<(const FileLock& o) const {
      return device != o.device ? device < o.device : inode < o.inode;
    }
  };

  NameAt Place(const std::string& name) const {
    for (auto hold = holds_.rbegin(); hold != holds_.rend(); ++hold) {
      NameAt at = PlaceIn(*hold, name);
      if (at.dir != AT_FDCWD) return at;
    }
    return NameAt{AT_FDCWD, name, std::string()};
  }

  static NameAt PlaceIn(const RunHold& hold, const std::string& name) {
    std::string directory, last;
    SplitName(name, &directory, &last);
    if (!directory.empty() && !last.empty()) {
      for (const HeldFolder& folder : hold.folders) {
        if (folder.spelling != directory) continue;
        if (folder.missing.empty()) return NameAt{folder.fd, last, std::string()};
        return NameAt{folder.fd, folder.missing + "/" + last, folder.missing.substr(0, folder.missing.find('/'))};
      }
    }
    return NameAt{AT_FDCWD, name, std::string()};
  }

  // Holds the folder of `name` (the current directory needs no holding: the
  // process holds it). A folder that does not exist is held by the nearest
  // folder above it that does: one made there later, or a link put there, is
  // then no place the run looked at, and nothing of the run goes there.
  static void HoldFolder(RunHold& hold, const std::string& name) {
    std::string directory, last;
    SplitName(name, &directory, &last);
    if (directory.empty()) return;
    for (const HeldFolder& folder : hold.folders) {
      if (folder.spelling == directory) return;
    }
    int fd = OpenFolderForLookups(AT_FDCWD, directory.c_str(), true);
    if (fd >= 0) {
      hold.folders.push_back(HeldFolder{directory, fd, std::string()});
      return;
    }
    if (errno != ENOENT) return;
    std::string above = directory;
    while (above != "/" && !above.empty()) {
      std::string rest;
      SplitName(above, &above, &rest);
      fd = OpenFolderForLookups(AT_FDCWD, above.empty() ? "." : above.c_str(), true);
      if (fd >= 0) {
        const size_t skip = above.empty() ? 0 : above == "/" ? 1 : above.size() + 1;
        hold.folders.push_back(HeldFolder{directory, fd, directory.substr(skip)});
        return;
      }
      if (errno != ENOENT) return;
    }
  }

  // The names of a run whose folder was missing when it took its names: while
  // the folder is still missing, nothing is there (kNotFound); a folder or a
  // link that has appeared since is denied.
  static Result InMissingFolder(const NameAt& at) {
    struct stat st;
    if (::fstatat(at.dir, at.missing.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return Result{-1, FailureOf(EACCES)};
    return Result{-1, FailureOf(ENOENT)};
  }

  // Notes what `name` holds as the run takes its turn (RunHold::own_files).
  static void RecordName(RunHold& hold, const std::string& name) {
    const NameAt at = PlaceIn(hold, name);
    if (!at.missing.empty()) return;  // nothing can be there until a folder appears, which is denied
    for (const NamedFile& file : hold.own_files) {
      if (file.dir == at.dir && file.name == at.name) return;
    }
    struct stat st;
    if (::fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      hold.own_files.push_back(NamedFile{at.dir, at.name, true, st.st_dev, st.st_ino, false});
    } else if (errno == ENOENT) {
      hold.own_files.push_back(NamedFile{at.dir, at.name, false, 0, 0, false});
    }
  }

  static void ReleaseFolders(RunHold& hold) {
    for (const HeldFolder& folder : hold.folders) ::close(folder.fd);
    hold.folders.clear();
  }

  void ReleaseTurns(RunHold& hold) {
    for (const Turn& turn : hold.turns) {
      // Removed while still held, so that no one else can be holding it.
      if (!turn.slot_name.empty()) ::unlinkat(turn.place, turn.slot_name.c_str(), 0);
      ::close(turn.fd);
    }
    hold.turns.clear();
  }

  // Takes the run's turns on the folders of `target` and `temp` (and on the
  // target file when it has other names), in one fixed order: the locks on
  // files and folders by their identity, then the slots of the lock places
  // by their owner and number. A folder that only its owner may write is
  // locked per name in its owner's place, by the owner's runs and by root's
  // (no one else may write there); any other folder as a whole. A folder
  // that does not exist is locked as the nearest one above it that does.
  int TakeTurns(RunHold& hold, const std::string& target, const std::string& temp) {
    std::vector<FileLock> file_locks;
    std::vector<SlotLock> slots;
    const uid_t me = EffectiveUser();
    for (const std::string* name : {&target, &temp}) {
      if (name->empty()) continue;
      const NameAt at = PlaceIn(hold, *name);
      std::string directory, last;
      SplitName(*name, &directory, &last);
      const int folder_dir = at.dir == AT_FDCWD ? AT_FDCWD : at.dir;
      struct stat folder;
      const int got = at.dir == AT_FDCWD ? ::stat(directory.empty() ? "." : directory.c_str(), &folder)
                                         : ::fstat(at.dir, &folder);
      if (got != 0) continue;  // no folder: nothing can be made there
      const bool owners_alone = (folder.st_mode & 022) == 0 && (folder.st_uid == me || me == 0);
      if (owners_alone) {
        slots.push_back(SlotLock{folder.st_uid, SlotOf(folder, at.missing.empty() ? last : at.name)});
      } else {
        const std::string from = at.dir == AT_FDCWD ? (directory.empty() ? "." : directory) : ".";
        file_locks.push_back(FileLock{folder.st_dev, folder.st_ino, folder_dir, from});
      }
    }
    if (!target.empty()) {
      const NameAt at = PlaceIn(hold, target);
      struct stat st;
      if (::fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
          st.st_nlink > 1) {
        file_locks.push_back(FileLock{st.st_dev, st.st_ino, at.dir, at.name});
      }
    }
    std::sort(file_locks.begin(), file_locks.end());
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    for (size_t i = 0; i < file_locks.size(); ++i) {
      if (i > 0 && !(file_locks[i - 1] < file_locks[i])) continue;  // one lock per file
      if (const int taken = LockFile(hold, file_locks[i]); taken != 0) return taken;
    }
    for (const SlotLock& slot : slots) {
      const int place = LockPlace(slot.owner);
      if (place < 0) return kPlaceFailed;
      if (const int taken = LockSlot(hold, place, slot); taken != 0) return taken;
    }
    return 0;
  }

  // flock(LOCK_EX) on a read-only descriptor of the file or folder, which
  // must still be the one that was looked at.
  static int LockFile(RunHold& hold, const FileLock& lock) {
    int fd = ::openat(lock.dir, lock.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == EINTR ? EINTR : EACCES;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_dev != lock.device || st.st_ino != lock.inode) {
      ::close(fd);
      return EACCES;
    }
    if (::flock(fd, LOCK_EX) != 0) {
      const int error = errno == EINTR ? EINTR : EACCES;
      ::close(fd);
      return error;
    }
    hold.turns.push_back(Turn{fd, -1, std::string()});
    return 0;
  }

  // The lock place of `user`, opened when first needed (-1 when it cannot be
  // had safely).
  int LockPlace(uid_t user) {
    for (const auto& [owner, fd] : lock_places_) {
      if (owner == user) return fd;
    }
    const int fd = OpenLockPlace(user);
    lock_places_.emplace_back(user, fd);
    return fd;
  }

  // The lock on one slot of a lock place, waiting while another run holds it.
  // A slot file that root makes in another user's place is that user's.
  int LockSlot(RunHold& hold, int place, const SlotLock& slot) {
    const std::string name = SlotName(slot.slot);
    for (int tries = 0;; ++tries) {
      int fd = ::openat(place, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
      if (fd < 0) {
        // A slot file that its owner may not read (left by a run under a
        // umask that took the owner's rights) is replaced.
        if (errno == EACCES && tries == 0 && ::unlinkat(place, name.c_str(), 0) == 0) continue;
        return kPlaceFailed;
      }
      struct stat held;
      if (::fstat(fd, &held) != 0) {
        ::close(fd);
        return kPlaceFailed;
      }
      if (held.st_uid != slot.owner && held.st_uid == EffectiveUser() && held.st_nlink == 1 &&
          ::fchown(fd, slot.owner, static_cast<gid_t>(-1)) == 0) {
        held.st_uid = slot.owner;
      }
      if (!S_ISREG(held.st_mode) || held.st_uid != slot.owner) {
        ::close(fd);
        return kPlaceFailed;
      }
      if ((held.st_mode & 0600) != 0600) ::fchmod(fd, 0600);
      // A signal that a handler caught (the break key of a program that
      // catches it) ends the wait with EINTR, so that the program can act on it.
      if (::flock(fd, LOCK_EX) != 0) {
        const int error = errno == EINTR ? EINTR : kPlaceFailed;
        ::close(fd);
        return error;
      }
      // The holder before removes the slot file as it lets go: a lock taken
      // on a file that no longer bears the name guards nothing, and the next
      // try takes the name's new file.
      struct stat named;
      if (::fstatat(place, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
          held.st_ino == named.st_ino) {
        hold.turns.push_back(Turn{fd, place, name});
        return 0;
      }
      ::close(fd);
    }
  }

  // Whether the run may open `st` although it has other names.
  bool MayShare(const struct stat& st) const {
    if (holds_.empty()) return true;  // no run's names: nothing to tell
    for (const RunHold& hold : holds_) {
      for (const auto& [device, inode] : hold.shared_files) {
        if (st.st_dev == device && st.st_ino == inode) return true;
      }
    }
    return false;
  }

  // The run's own files: once the run has opened, made or moved a file under a
  // name during its turn, that name must still hold that file whenever the run
  // uses it again. Another user who may write the folder could otherwise
  // exchange the run's temp file or target for a file of theirs between two
  // steps, and the run would read it as its source or move it into place as
  // its result, reporting success.
  NamedFile* OwnFileAt(const NameAt& at) {
    if (holds_.empty()) return nullptr;
    for (NamedFile& file : holds_.back().own_files) {
      if (file.dir == at.dir && file.name == at.name) return &file;
    }
    return nullptr;
  }

  // Whether `st`, met under `at`, is the file the run last had there (or the
  // run has had none there yet).
  bool IsTheRunsOwn(const NameAt& at, const struct stat& st) {
    const NamedFile* file = OwnFileAt(at);
    return file == nullptr || (file->present && file->device == st.st_dev && file->inode == st.st_ino);
  }

  // Notes `st` as the run's file under `at`; `moved` when the run has just
  // moved it there. A file the run moved stays the moved one while the name
  // holds it (opening and emptying it again).
  void Know(const NameAt& at, const struct stat& st, bool moved = false) {
    if (holds_.empty()) return;  // no run's turn: nothing to keep
    if (NamedFile* file = OwnFileAt(at)) {
      const bool same = file->present && file->device == st.st_dev && file->inode == st.st_ino;
      *file = NamedFile{at.dir, at.name, true, st.st_dev, st.st_ino, moved || (same && file->moved_here)};
      return;
    }
    holds_.back().own_files.push_back(NamedFile{at.dir, at.name, true, st.st_dev, st.st_ino, moved});
  }

  // Whether `st`, met under `at`, is the file the run moved there itself
  // (any file is, without a run's turn: there is nothing to tell then).
  bool MovedHere(const NameAt& at, const struct stat& st) {
    if (holds_.empty()) return true;
    const NamedFile* file = OwnFileAt(at);
    return file != nullptr && file->present && file->moved_here && file->device == st.st_dev &&
           file->inode == st.st_ino;
  }

  // The run has removed or moved away the file under `at`: any file there
  // from now on is someone else's.
  void Forget(const NameAt& at) {
    if (holds_.empty()) return;
    if (NamedFile* file = OwnFileAt(at)) {
      file->present = false;
      return;
    }
    holds_.back().own_files.push_back(NamedFile{at.dir, at.name, false, 0, 0, false});
  }

  // Decides on the opened descriptor: a regular file that someone may write
  // and that has no other names the run did not know of, or a character
  // device (/dev/null); under a name where the run has had a file this turn,
  // that same file; for OpenOf::kMovedHere, the file the run moved there.
  // `emptying` then empties a file. A directory, a FIFO, a socket or a disk
  // is refused. The descriptor is closed on refusal.
  Result Checked(int fd, bool emptying, const NameAt& at, OpenOf of = OpenOf::kAnyFile) {
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0) {
      error = errno;
    } else if (!IsTheRunsOwn(at, st) || (of == OpenOf::kMovedHere && !MovedHere(at, st))) {
      error = EACCES;
    } else if (S_ISCHR(st.st_mode)) {
      Know(at, st);
      return Result{fd};
    } else if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || (st.st_nlink > 1 && !MayShare(st))) {
      error = EACCES;
    } else if (emptying && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
      error = errno;
    }
    if (error != 0) {
      ::close(fd);
      return Result{-1, FailureOf(error)};
    }
    Know(at, st);
    return Result{fd};
  }

  // Whether the link `link` (its lstat `st`) may be followed, by the rule the
  // system keeps for links in shared folders: in a sticky folder that every
  // user may write, only a link of the user's own or of the folder's owner.
  // Another user could otherwise plant one there before the run, under the
  // name the user is about to give, and have the run write where it leads.
  static bool MayFollow(const std::string& link, const struct stat& st) {
    const size_t slash = link.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : link.substr(0, slash);
    struct stat holder;
    if (::stat(folder.c_str(), &holder) != 0) return false;
    const bool shared_sticky = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
    return !shared_sticky || st.st_uid == EffectiveUser() || st.st_uid == holder.st_uid;
  }

  // The name's last component is a symbolic link (O_NOFOLLOW met it), or the
  // path loops: a loop of links stays ELOOP (a path that cannot be
  // resolved), any other link is refused.
  static Result LinkRefused(const NameAt& at) {
    struct stat st;
    if (::fstatat(at.dir, at.name.c_str(), &st, 0) != 0 && errno == ELOOP) return Result{-1, FailureOf(ELOOP)};
    return Result{-1, FailureOf(EACCES)};
  }

  // The mode that a new file of `kind` is made with (the umask then applies).
  mode_t ModeFor(NewFile kind) const {
    switch (kind) {
      case NewFile::kPrivate:
        return 0600;
      case NewFile::kResult:
        if (!holds_.empty() && holds_.back().result_mode >= 0) return static_cast<mode_t>(holds_.back().result_mode);
        break;
      case NewFile::kNormal:
        break;
    }
    return 0666;
  }

  // Opens `name` for reading and writing, creating it when it is missing;
  // `emptying` empties an existing file. A new file is made only where the
  // name itself is free (O_EXCL never follows a link), with the mode of
  // `kind`, and keeps the owner's read and write of that mode whatever the
  // umask took away. It is made with that mode, never more (the system
  // applies the umask as it makes it): an image that waits between passes is
  // no one else's at any moment. Where the run knows that no file of its own
  // stands under the name, a file found there is another user's and is
  // refused; an existing file is opened as a shell's `>` opens one (O_CREAT),
  // so that the system's protection of files in shared sticky folders holds
  // for it as it does there.
  Result Make(const std::string& name, bool emptying, NewFile kind) {
    const NameAt at = Place(name);
    if (!at.missing.empty()) return InMissingFolder(at);
    const NamedFile* known = OwnFileAt(at);
    const bool known_absent = known != nullptr && !known->present;
    const mode_t mode = ModeFor(kind);
    constexpr int kTries = 8;  // the name keeps appearing and going: give up
    for (int i = 0; i < kTries; ++i) {
      int fd = ::openat(at.dir, at.name.c_str(), kOpenFlags | O_CREAT | O_EXCL, mode);
      if (fd >= 0) {
        if ((umask_ & mode & 0600) != 0) ::fchmod(fd, mode & ~(umask_ & ~0600));
        struct stat st;
        if (::fstat(fd, &st) == 0) Know(at, st);
        return Result{fd};
      }
      if (errno != EEXIST) return errno == ELOOP ? LinkRefused(at) : Fail();
      if (known_absent) return Result{-1, FailureOf(EACCES)};
      fd = ::openat(at.dir, at.name.c_str(), kOpenFlags | O_CREAT, mode);
      if (fd >= 0) return Checked(fd, emptying, at);
      if (errno == ELOOP) return LinkRefused(at);
      if (errno != ENOENT) return Fail();
      // The name went meanwhile: try again.
    }
    return Result{-1, FailureOf(EACCES)};
  }

  mode_t umask_ = 0;
  // The lock places opened so far, by their user (-1: none to be had).
  std::vector<std::pair<uid_t, int>> lock_places_;
  int64_t last_hold_ = 0;
  // What each LockRun holds. A run holds one at a time, so a short list
  // searched in turn does (the tree of a map would add its own code pages to
  // the run's resident memory).
  std::vector<RunHold> holds_;
};

}  // namespace

FileSystem& RealFileSystem() {
  static PosixFiles files;
  return files;
}

}  // namespace haldup::host
