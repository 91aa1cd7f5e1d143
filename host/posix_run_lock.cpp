// The POSIX host's run lock: turns, lock places and their slots
// (host/posix_run_lock.h states the contract).
#include "host/posix_run_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>

#include "host/hash.h"
#include "host/posix_system_calls.h"

namespace haldup::host::posix {
namespace {

// A failure of the lock place, told from the lock's own failures.
constexpr int kPlaceFailed = -2;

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
  if (Sys().mkdir(path.c_str(), 0700) == 0) {
    if (user != EffectiveUser() && Sys().lchown(path.c_str(), user, static_cast<gid_t>(-1)) != 0) return -1;
  } else if (errno != EEXIST) {
    return -1;
  }
  struct stat named;
  if (Sys().lstat(path.c_str(), &named) != 0 || !OwnDirectory(named, user, 077)) return -1;
  if ((named.st_mode & 0700) != 0700 && Sys().chmod(path.c_str(), 0700) != 0) return -1;
  int fd = OpenFolderForLookups(AT_FDCWD, path.c_str(), false);
  if (fd < 0) return -1;
  struct stat held;
  if (Sys().fstat(fd, &held) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino ||
      !OwnDirectory(held, user, 077)) {
    Sys().close(fd);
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
  if (Sys().getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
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
  if (!run.empty() && Sys().lstat(run.c_str(), &st) == 0 && OwnDirectory(st, user, 022)) {
    int fd = PrivateFolder(run + "/haldup", user);
    if (fd >= 0) return fd;
  }
  std::string tmp = "/tmp/haldup-" + std::to_string(static_cast<unsigned>(user));
  for (int n = 0; n < kTmpPlaces; ++n) {
    int fd = PrivateFolder(n == 0 ? tmp : tmp + "-" + std::to_string(n), user);
    if (fd >= 0) return fd;
  }
  const std::string home = HomeOf(user);
  if (!home.empty() && Sys().lstat(home.c_str(), &st) == 0 && OwnDirectory(st, user, 022)) {
    return PrivateFolder(home + "/.haldup-locks", user);
  }
  return -1;
}

// The lock places opened so far, by their user (-1: none to be had).
std::vector<std::pair<uid_t, int>> lock_places;

// The lock place of `user`, opened when first needed (-1 when it cannot be
// had safely).
int LockPlace(uid_t user) {
  for (const auto& [owner, fd] : lock_places) {
    if (owner == user) return fd;
  }
  const int fd = OpenLockPlace(user);
  lock_places.emplace_back(user, fd);
  return fd;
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

}  // namespace

// In one fixed order: the locks on files and folders by their identity, then
// the slots of the lock places by their owner and number. A folder that only
// its owner may write is locked per name in its owner's place, by the owner's
// runs and by root's (no one else may write there); any other folder as a
// whole. A folder that does not exist is locked as the nearest one above it
// that does.
Failure RunTurns::Take(const RunNames& names, const std::string& target, const std::string& temp) {
  std::vector<FileLock> file_locks;
  std::vector<SlotLock> slots;
  const uid_t me = EffectiveUser();
  for (const std::string* name : {&target, &temp}) {
    if (name->empty()) continue;
    const NameAt at = names.PlaceIn(*name);
    std::string directory, last;
    SplitName(*name, &directory, &last);
    const int folder_dir = at.dir == AT_FDCWD ? AT_FDCWD : at.dir;
    struct stat folder;
    const int got = at.dir == AT_FDCWD ? Sys().stat(directory.empty() ? "." : directory.c_str(), &folder)
                                       : Sys().fstat(at.dir, &folder);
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
    const NameAt at = names.PlaceIn(target);
    struct stat st;
    if (Sys().fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_nlink > 1) {
      file_locks.push_back(FileLock{st.st_dev, st.st_ino, at.dir, at.name});
    }
  }
  std::sort(file_locks.begin(), file_locks.end());
  std::sort(slots.begin(), slots.end());
  slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
  int taken = 0;
  for (size_t i = 0; i < file_locks.size() && taken == 0; ++i) {
    if (i > 0 && !(file_locks[i - 1] < file_locks[i])) continue;  // one lock per file
    taken = LockFile(file_locks[i]);
  }
  for (size_t i = 0; i < slots.size() && taken == 0; ++i) {
    const int place = LockPlace(slots[i].owner);
    taken = place < 0 ? kPlaceFailed : LockSlot(place, slots[i]);
  }
  // A lock place that cannot be had is no reason to take the folder's own
  // lock instead: anyone who may read the folder could hold that one and keep
  // the owner's runs waiting. The run is refused.
  return FailureOf(taken == kPlaceFailed ? EACCES : taken);
}

void RunTurns::Release() {
  for (const Turn& turn : turns_) {
    // Removed while still held, so that no one else can be holding it.
    if (!turn.slot_name.empty()) Sys().unlinkat(turn.place, turn.slot_name.c_str(), 0);
    Sys().close(turn.fd);
  }
  turns_.clear();
}

// flock(LOCK_EX) on a read-only descriptor of the file or folder, which must
// still be the one that was looked at.
int RunTurns::LockFile(const FileLock& lock) {
  int fd = Sys().openat(lock.dir, lock.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) return errno == EINTR ? EINTR : EACCES;
  struct stat st;
  if (Sys().fstat(fd, &st) != 0 || st.st_dev != lock.device || st.st_ino != lock.inode) {
    Sys().close(fd);
    return EACCES;
  }
  if (Sys().flock(fd, LOCK_EX) != 0) {
    const int error = errno == EINTR ? EINTR : EACCES;
    Sys().close(fd);
    return error;
  }
  turns_.push_back(Turn{fd, -1, std::string()});
  return 0;
}

// The lock on one slot of a lock place, waiting while another run holds it.
// A slot file that root makes in another user's place is that user's.
int RunTurns::LockSlot(int place, const SlotLock& slot) {
  const std::string name = SlotName(slot.slot);
  for (int tries = 0;; ++tries) {
    int fd = Sys().openat(place, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      // A slot file that its owner may not read (left by a run under a umask
      // that took the owner's rights) is replaced.
      if (errno == EACCES && tries == 0 && Sys().unlinkat(place, name.c_str(), 0) == 0) continue;
      return kPlaceFailed;
    }
    struct stat held;
    if (Sys().fstat(fd, &held) != 0) {
      Sys().close(fd);
      return kPlaceFailed;
    }
    if (held.st_uid != slot.owner && held.st_uid == EffectiveUser() && held.st_nlink == 1 &&
        Sys().fchown(fd, slot.owner, static_cast<gid_t>(-1)) == 0) {
      held.st_uid = slot.owner;
    }
    if (!S_ISREG(held.st_mode) || held.st_uid != slot.owner) {
      Sys().close(fd);
      return kPlaceFailed;
    }
    if ((held.st_mode & 0600) != 0600) Sys().fchmod(fd, 0600);
    // A signal that a handler caught (the break key of a program that catches
    // it) ends the wait with EINTR, so that the program can act on it.
    if (Sys().flock(fd, LOCK_EX) != 0) {
      const int error = errno == EINTR ? EINTR : kPlaceFailed;
      Sys().close(fd);
      return error;
    }
    // The holder before removes the slot file as it lets go: a lock taken on a
    // file that no longer bears the name guards nothing, and the next try
    // takes the name's new file.
    struct stat named;
    if (Sys().fstatat(place, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      turns_.push_back(Turn{fd, place, name});
      return 0;
    }
    Sys().close(fd);
  }
}

}  // namespace haldup::host::posix
