// The POSIX host's run lock: turns, lock places and their slots
// (host/posix_run_lock.h states the contract).
#include "host/posix_run_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/hash.h"
#include "host/posix_system_calls.h"

namespace haldup::host::posix {
namespace {

// A failure of the lock place, told from the lock's own failures.
constexpr int kPlaceFailed = -2;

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
int PrivateFolder(const char* path, uid_t user) {
  if (Sys().mkdir(path, 0700) == 0) {
    if (user != EffectiveUser() && Sys().lchown(path, user, static_cast<gid_t>(-1)) != 0) return -1;
  } else if (errno != EEXIST) {
    return -1;
  }
  struct stat named;
  if (Sys().lstat(path, &named) != 0 || !OwnDirectory(named, user, 077)) return -1;
  if ((named.st_mode & 0700) != 0700 && Sys().chmod(path, 0700) != 0) return -1;
  int fd = OpenFolderForLookups(AT_FDCWD, path, false);
  if (fd < 0) return -1;
  struct stat held;
  if (Sys().fstat(fd, &held) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino ||
      !OwnDirectory(held, user, 077)) {
    Sys().close(fd);
    return -1;
  }
  return fd;
}

// The room for the paths of lock places, and for the password database's
// entry: made once (a run's frames stay small, and nothing allocates).
PathBuffer place_path;
char passwd_text[4096];

// The home folder of `user` as the password database names it (never $HOME:
// the programs read no environment), into place_path; false where it names
// none.
bool HomeOf(uid_t user) {
  struct passwd entry;
  struct passwd* found = nullptr;
  if (Sys().getpwuid_r(user, &entry, passwd_text, sizeof passwd_text, &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/') {
    return false;
  }
  return place_path.Assign(found->pw_dir) == Failure::kNone;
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
  char run_room[kRuntimeDirectoryRoom];
  const std::string_view run = UserRuntimeDirectory(user, run_room);
  struct stat st;
  if (!run.empty() && place_path.Assign(run) == Failure::kNone &&
      Sys().lstat(place_path.c_str(), &st) == 0 && OwnDirectory(st, user, 022) && place_path.Append("/haldup")) {
    int fd = PrivateFolder(place_path.c_str(), user);
    if (fd >= 0) return fd;
  }
  for (int n = 0; n < kTmpPlaces; ++n) {
    place_path.Assign("/tmp/haldup-");
    AppendDecimal(place_path, user);
    if (n > 0 && !(place_path.Append("-") && AppendDecimal(place_path, static_cast<uint64_t>(n)))) continue;
    int fd = PrivateFolder(place_path.c_str(), user);
    if (fd >= 0) return fd;
  }
  if (HomeOf(user) && Sys().lstat(place_path.c_str(), &st) == 0 && OwnDirectory(st, user, 022) &&
      place_path.Append("/.haldup-locks")) {
    return PrivateFolder(place_path.c_str(), user);
  }
  return -1;
}

// The lock places opened so far, by their user (fd -1: none to be had), and
// how many turns held now are slots in each. A process meets one or two users
// (the owners of a run's folders); a place no turn uses gives way when the
// table is full.
constexpr size_t kLockPlaces = 8;
struct LockPlaceEntry {
  uid_t owner;
  int fd;
  int turns;
};
LockPlaceEntry lock_places[kLockPlaces];
size_t lock_place_count = 0;

// The lock place of `user`, opened when first needed (-1 when it cannot be
// had safely, or when every place of the table is in use).
int LockPlace(uid_t user) {
  for (size_t i = 0; i < lock_place_count; ++i) {
    if (lock_places[i].owner == user) return lock_places[i].fd;
  }
  size_t at = lock_place_count;
  if (at == kLockPlaces) {
    at = 0;
    while (at < kLockPlaces && lock_places[at].turns > 0) ++at;
    if (at == kLockPlaces) return -1;
    if (lock_places[at].fd >= 0) Sys().close(lock_places[at].fd);
  } else {
    ++lock_place_count;
  }
  lock_places[at] = LockPlaceEntry{user, OpenLockPlace(user), 0};
  return lock_places[at].fd;
}

// A slot of the place `fd` is taken (+1) or let go (-1).
void CountTurnIn(int fd, int change) {
  for (size_t i = 0; i < lock_place_count; ++i) {
    if (lock_places[i].fd == fd) lock_places[i].turns += change;
  }
}

// Lock files per name are slots: a name's slot is a hash of its folder's
// identity and its last component, so that the lock place never holds more
// than kLockSlots files, whatever killed runs leave (a run removes its own as
// it lets go). Two names that share a slot only take turns.
constexpr uint64_t kLockSlots = 1024;

uint64_t SlotOf(const struct stat& folder, std::string_view last) {
  uint64_t h = Hash(kHashStart, &folder.st_dev, sizeof folder.st_dev);
  h = Hash(h, &folder.st_ino, sizeof folder.st_ino);
  return Hash(h, last.data(), last.size()) % kLockSlots;
}

// Sorts the `count` items at `items` (a few: the locks of one run).
template <typename Item>
void SortFew(Item* items, size_t count) {
  for (size_t i = 1; i < count; ++i) {
    for (size_t j = i; j > 0 && items[j] < items[j - 1]; --j) std::swap(items[j], items[j - 1]);
  }
}

// The slot file's name: "slot-" and three hexadecimal digits, ".lock".
struct SlotName {
  explicit SlotName(uint64_t slot) {
    constexpr char kDigits[] = "0123456789abcdef";
    std::memcpy(text, "slot-", 5);
    text[5] = kDigits[(slot >> 8) & 0xf];
    text[6] = kDigits[(slot >> 4) & 0xf];
    text[7] = kDigits[slot & 0xf];
    std::memcpy(text + 8, ".lock", 6);
  }
  char text[14];
};

}  // namespace

// In one fixed order: the locks on files and folders by their identity, then
// the slots of the lock places by their owner and number. A folder that only
// its owner may write is locked per name in its owner's place, by the owner's
// runs and by root's (no one else may write there); any other folder as a
// whole. A folder that does not exist is locked as the nearest one above it
// that does.
Failure RunTurns::Take(const RunNames& names, std::string_view target, std::string_view temp,
                       std::array<PathBuffer, 2>& rooms) {
  std::array<FileLock, 3> file_locks;  // the two folders, the target file
  size_t file_count = 0;
  std::array<SlotLock, 2> slots;  // the two names
  size_t slot_count = 0;
  const uid_t me = EffectiveUser();
  const std::string_view names_to_lock[] = {target, temp};
  for (size_t i = 0; i < 2; ++i) {
    const std::string_view name = names_to_lock[i];
    if (name.empty()) continue;
    const NameAt at = names.PlaceIn(name);
    std::string_view directory, last;
    SplitName(name, &directory, &last);
    // A folder that is not held is looked up by its path.
    const char* path = ".";
    if (at.dir == AT_FDCWD && !directory.empty()) {
      if (rooms[i].Assign(directory) != Failure::kNone) continue;
      path = rooms[i].c_str();
    }
    struct stat folder;
    const int got = at.dir == AT_FDCWD ? Sys().stat(path, &folder) : Sys().fstat(at.dir, &folder);
    if (got != 0) continue;  // no folder: nothing can be made there
    const bool owners_alone = (folder.st_mode & 022) == 0 && (folder.st_uid == me || me == 0);
    if (owners_alone) {
      slots[slot_count++] = SlotLock{folder.st_uid, SlotOf(folder, at.in_missing_folder() ? at.name : last)};
    } else {
      file_locks[file_count++] = FileLock{folder.st_dev, folder.st_ino, at.dir, at.dir == AT_FDCWD ? path : "."};
    }
  }
  if (!target.empty()) {
    const NameAt at = names.PlaceIn(target);
    struct stat st;
    if (Sys().fstatat(at.dir, at.c_name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_nlink > 1) {
      file_locks[file_count++] = FileLock{st.st_dev, st.st_ino, at.dir, at.c_name()};
    }
  }
  SortFew(file_locks.data(), file_count);
  SortFew(slots.data(), slot_count);
  slot_count = static_cast<size_t>(std::unique(slots.begin(), slots.begin() + slot_count) - slots.begin());
  int taken = 0;
  for (size_t i = 0; i < file_count && taken == 0; ++i) {
    if (i > 0 && !(file_locks[i - 1] < file_locks[i])) continue;  // one lock per file
    taken = LockFile(file_locks[i]);
  }
  for (size_t i = 0; i < slot_count && taken == 0; ++i) {
    const int place = LockPlace(slots[i].owner);
    taken = place < 0 ? kPlaceFailed : LockSlot(place, slots[i]);
  }
  // A lock place that cannot be had is no reason to take the folder's own
  // lock instead: anyone who may read the folder could hold that one and keep
  // the owner's runs waiting. The run is refused.
  return FailureOf(taken == kPlaceFailed ? EACCES : taken);
}

void RunTurns::Release() {
  for (size_t i = 0; i < count_; ++i) {
    const Turn& turn = turns_[i];
    // Removed while still held, so that no one else can be holding it.
    if (turn.slot >= 0) {
      Sys().unlinkat(turn.place, SlotName(static_cast<uint64_t>(turn.slot)).text, 0);
      CountTurnIn(turn.place, -1);
    }
    Sys().close(turn.fd);
  }
  count_ = 0;
}

// flock(LOCK_EX) on a read-only descriptor of the file or folder, which must
// still be the one that was looked at.
int RunTurns::LockFile(const FileLock& lock) {
  int fd = Sys().openat(lock.dir, lock.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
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
  turns_[count_++] = Turn{fd, -1, -1};
  return 0;
}

// The lock on one slot of a lock place, waiting while another run holds it.
// A slot file that root makes in another user's place is that user's.
int RunTurns::LockSlot(int place, const SlotLock& slot) {
  const SlotName slot_name(slot.slot);
  const char* name = slot_name.text;
  for (int tries = 0;; ++tries) {
    int fd = Sys().openat(place, name, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      // A slot file that its owner may not read (left by a run under a umask
      // that took the owner's rights) is replaced.
      if (errno == EACCES && tries == 0 && Sys().unlinkat(place, name, 0) == 0) continue;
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
    if (Sys().fstatat(place, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      turns_[count_++] = Turn{fd, place, static_cast<int64_t>(slot.slot)};
      CountTurnIn(place, +1);
      return 0;
    }
    Sys().close(fd);
  }
}

}  // namespace haldup::host::posix
