// The POSIX host's plain file calls (host/posix_files.h; the map of the rooms
// is in host/posix_system_calls.h).
#include "host/posix_files.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "host/posix_system_calls.h"

namespace haldup::host {
namespace posix {
namespace {

// Every open is for reading and writing, of the name itself (never through a
// link), and never waits (a FIFO) or takes a terminal.
constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A process started with standard input, output or error closed would hand
// that number to the first file it opens, and the console's texts would then
// be written into that file (the user's source, or the target). Each closed one
// is held by /dev/null instead.
void HoldStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (Sys().fcntl(fd, F_GETFD, nullptr) != -1 || errno != EBADF) continue;
    int held = Sys().open("/dev/null", O_RDWR);  // takes the lowest free number: fd
    if (held > 2) Sys().close(held);
  }
}

// Whether the link `link` (its lstat `st`) may be followed, by the rule the
// system keeps for links in shared folders: in a sticky folder that every user
// may write, only a link of the user's own or of the folder's owner. Another
// user could otherwise plant one there before the run, under the name the user
// is about to give, and have the run write where it leads.
// `room` holds the folder's path for the call.
bool MayFollow(std::string_view link, const struct stat& st, PathBuffer& room) {
  const size_t slash = link.find_last_of('/');
  const std::string_view folder = slash == std::string_view::npos ? "." : slash == 0 ? "/" : link.substr(0, slash);
  struct stat holder;
  if (room.Assign(folder) != Failure::kNone || Sys().stat(room.c_str(), &holder) != 0) return false;
  const bool shared_sticky = (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0;
  return !shared_sticky || st.st_uid == EffectiveUser() || st.st_uid == holder.st_uid;
}

// The name's last component is a symbolic link (O_NOFOLLOW met it), or the
// path loops: a loop of links stays ELOOP (a path that cannot be resolved),
// any other link is refused.
Result LinkRefused(const NameAt& at) {
  struct stat st;
  if (Sys().fstatat(at.dir, at.c_name(), &st, 0) != 0 && errno == ELOOP) return Result{-1, FailureOf(ELOOP)};
  return Result{-1, FailureOf(EACCES)};
}

Result Refused(Failure failure) { return Result{-1, failure}; }

// A call on a name that would need one more record of the run than it holds.
Result NoRoom() { return Result{-1, Failure::kNoMemory}; }

}  // namespace

PosixFiles::PosixFiles() {
  HoldStandardStreams();
  // A file-size limit (ulimit -f) is a full disk: the write that meets it
  // stores fewer bytes and the run goes on to report it, instead of being
  // killed with a partial file left behind.
  Sys().signal(SIGXFSZ, SIG_IGN);
  umask_ = Sys().umask(0);
  Sys().umask(umask_);
}

// Each call copies the names it is handed into rooms of its own
// (names_of_call_), terminated for the system calls: a name the system cannot
// take (PATH_MAX bytes or more with its terminator, or one holding a NUL
// byte) fails before any call.

Result PosixFiles::Open(std::string_view name, OpenOf of) {
  PathBuffer& copy = names_of_call_[0];
  if (const Failure unfit = copy.Assign(name); unfit != Failure::kNone) return Refused(unfit);
  const NameAt at = names_.Place(copy.view());
  if (at.in_missing_folder()) return InMissingFolder(at);
  if (!names_.HasRoomFor(at)) return NoRoom();
  int fd = Sys().openat(at.dir, at.c_name(), kOpenFlags, 0);
  if (fd < 0) return errno == ELOOP ? LinkRefused(at) : Fail();
  return Checked(fd, false, at, of);
}

Result PosixFiles::Create(std::string_view name, NewFile kind) {
  PathBuffer& copy = names_of_call_[0];
  const Failure unfit = copy.Assign(name);
  return unfit == Failure::kNone ? Make(copy.view(), true, kind) : Refused(unfit);
}

Result PosixFiles::OpenOrCreate(std::string_view name, NewFile kind) {
  PathBuffer& copy = names_of_call_[0];
  const Failure unfit = copy.Assign(name);
  return unfit == Failure::kNone ? Make(copy.view(), false, kind) : Refused(unfit);
}

Result PosixFiles::Read(int fd, void* buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t got = Sys().read(fd, static_cast<char*>(buffer) + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Result{static_cast<int64_t>(done), FailureOf(errno)};
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return Result{static_cast<int64_t>(done)};
}

Result PosixFiles::Write(int fd, const void* buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t put = Sys().write(fd, static_cast<const char*>(buffer) + done, n - done);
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

Result PosixFiles::Seek(int fd, uint64_t offset) {
  off_t at = Sys().lseek(fd, static_cast<off_t>(offset), SEEK_SET);
  if (at < 0) return Fail();
  return Result{static_cast<int64_t>(at)};
}

Result PosixFiles::Size(int fd) {
  struct stat st;
  if (Sys().fstat(fd, &st) != 0) return Fail();
  return Result{static_cast<int64_t>(st.st_size)};
}

Result PosixFiles::Close(int fd) {
  if (Sys().close(fd) != 0 && errno != EINTR) return Fail();
  return Result{};
}

Result PosixFiles::Remove(std::string_view name) {
  PathBuffer& copy = names_of_call_[0];
  if (const Failure unfit = copy.Assign(name); unfit != Failure::kNone) return Refused(unfit);
  const NameAt at = names_.Place(copy.view());
  if (at.in_missing_folder()) return InMissingFolder(at);
  if (!names_.HasRoomFor(at)) return NoRoom();
  if (Sys().unlinkat(at.dir, at.c_name(), 0) != 0) return Fail();
  names_.Forget(at);
  return Result{};
}

Result PosixFiles::RenameNoReplace(std::string_view from, std::string_view to) {
  PathBuffer& from_copy = names_of_call_[0];
  if (const Failure unfit = from_copy.Assign(from); unfit != Failure::kNone) return Refused(unfit);
  PathBuffer& to_copy = names_of_call_[1];
  if (const Failure unfit = to_copy.Assign(to); unfit != Failure::kNone) return Refused(unfit);
  const NameAt old_name = names_.Place(from_copy.view());
  const NameAt new_name = names_.Place(to_copy.view());
  if (old_name.in_missing_folder()) return InMissingFolder(old_name);
  if (new_name.in_missing_folder()) return InMissingFolder(new_name);
  if (!names_.HasRoomFor(old_name, &new_name)) return NoRoom();
  struct stat moving;
  if (Sys().fstatat(old_name.dir, old_name.c_name(), &moving, AT_SYMLINK_NOFOLLOW) != 0) return Fail();
  // What the caller looked at was a file; a link, a file with other names that
  // the run did not know of, or anything else there now came meanwhile, and
  // stays where it is.
  if (!S_ISREG(moving.st_mode) || (moving.st_nlink > 1 && !names_.MayShare(moving)) ||
      !names_.IsTheRunsOwn(old_name, moving)) {
    return Result{-1, FailureOf(EACCES)};
  }
  if (RenameNoReplaceAt(old_name.dir, old_name.c_name(), new_name.dir, new_name.c_name()) != 0) {
    return Fail();
  }
  struct stat moved;
  if (Sys().fstatat(new_name.dir, new_name.c_name(), &moved, AT_SYMLINK_NOFOLLOW) == 0 &&
      (moved.st_dev != moving.st_dev || moved.st_ino != moving.st_ino)) {
    // Another process exchanged the old name's file between the look and the
    // move: what it put there goes back, and the move failed.
    RenameNoReplaceAt(new_name.dir, new_name.c_name(), old_name.dir, old_name.c_name());
    return Result{-1, FailureOf(EACCES)};
  }
  names_.Forget(old_name);
  names_.Know(new_name, moving, true);
  return Result{};
}

// A POSIX name is its bytes: other spellings of an existing file are told by
// its identity.
bool PosixFiles::SameName(std::string_view a, std::string_view b) { return a == b; }

Result PosixFiles::Stat(std::string_view name, FileInfo* info) {
  *info = FileInfo{};
  PathBuffer& copy = names_of_call_[0];
  if (const Failure unfit = copy.Assign(name); unfit != Failure::kNone) return Refused(unfit);
  const NameAt at = names_.Place(copy.view());
  if (at.in_missing_folder()) {
    const Result missing = InMissingFolder(at);
    return missing.error == Failure::kNotFound ? Result{} : missing;
  }
  struct stat st;
  info->is_link = Sys().fstatat(at.dir, at.c_name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
  if (Sys().fstatat(at.dir, at.c_name(), &st, 0) != 0) {
    if (errno == ENOENT) return Result{};
    return Fail();
  }
  info->exists = true;
  info->is_directory = S_ISDIR(st.st_mode);
  info->writable = (st.st_mode & 0222) != 0;
  info->is_special = !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
  info->is_pipe = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  info->is_block_device = S_ISBLK(st.st_mode);
  info->has_identity = true;
  info->links = static_cast<uint64_t>(st.st_nlink);
  info->device = static_cast<uint64_t>(st.st_dev);
  info->inode = static_cast<uint64_t>(st.st_ino);
  return Result{};
}

Result PosixFiles::Reserve(int fd, uint64_t offset, uint64_t length) {
  // Space reserved past the file-size limit could never be written: the
  // system reserves it all the same, so the limit is checked here.
  struct rlimit limit;
  if (Sys().getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      offset + length > limit.rlim_cur) {
    return Result{-1, FailureOf(EFBIG)};
  }
  if (ReserveKeepingLength(fd, offset, length) != 0) return Fail();
  return Result{};
}

Result PosixFiles::Truncate(int fd, uint64_t length) {
  if (Sys().ftruncate(fd, static_cast<off_t>(length)) != 0) return Fail();
  return Result{};
}

Result PosixFiles::LockRun(std::string_view source_name, std::string_view target_name,
                           std::string_view temp_name) {
  const std::string_view given[] = {source_name, target_name, temp_name};
  for (size_t i = 0; i < names_of_call_.size(); ++i) {
    if (const Failure unfit = names_of_call_[i].Assign(given[i]); unfit != Failure::kNone) return Refused(unfit);
  }
  const std::string_view source = names_of_call_[0].view();
  const std::string_view target = names_of_call_[1].view();
  const std::string_view temp = names_of_call_[2].view();
  const int64_t id = last_hold_ + 1;
  RunNames* run = names_.Begin(id);
  // A run more than the host keeps records for: no lock can be had for it.
  if (run == nullptr) return Refused(FailureOf(EACCES));
  // The folders first, before any wait: what is held is what the run's checks
  // looked at.
  for (const std::string_view name : {source, target, temp}) {
    if (!name.empty()) run->HoldFolder(name, folder_path_);
  }
  // The files that the run may open although they have other names: its
  // source and its target as they are now.
  for (const std::string_view name : {source, target}) run->NoteSharedFile(name);
  RunTurns& turns = turns_[static_cast<size_t>(names_.PlaceOf(id))];
  if (const Failure taken = turns.Take(*run, target, temp, lock_paths_); taken != Failure::kNone) {
    turns.Release();
    names_.Release(id);
    return Refused(taken);
  }
  // What each name holds now that the run has its turn: the files that the run
  // may use under them, and the names where it knows there is none.
  for (const std::string_view name : {source, target, temp}) {
    if (!name.empty()) run->RecordName(name);
  }
  // What the result may grant: no more than the target file it replaces, as
  // it stands now that the run has its turn.
  run->NoteResultMode(target);
  last_hold_ = id;
  return Result{id};
}

Result PosixFiles::Unlock(int64_t lock) {
  const int place = names_.PlaceOf(lock);
  if (place < 0) return Refused(FailureOf(EBADF));
  turns_[static_cast<size_t>(place)].Release();
  names_.Release(lock);
  return Result{};
}

Result PosixFiles::ResolveLink(std::string_view name, std::span<char> file) {
  PathBuffer& current = names_of_call_[0];
  PathBuffer& target = names_of_call_[1];
  if (const Failure unfit = current.Assign(name); unfit != Failure::kNone) return Refused(unfit);
  for (int followed = 0;; ++followed) {
    struct stat st;
    if (Sys().lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return Fail();
      break;  // a missing file is named as it is
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (followed == kMostLinks) return Refused(FailureOf(ELOOP));
    if (!MayFollow(current.view(), st, names_of_call_[2])) return Refused(FailureOf(EACCES));
    ssize_t n = Sys().readlink(current.c_str(), target.room(), PathBuffer::kRoom);
    if (n < 0) return Fail();
    if (static_cast<size_t>(n) == PathBuffer::kRoom) return Refused(FailureOf(ENAMETOOLONG));
    target.SetSize(static_cast<size_t>(n));
    const size_t slash = current.view().find_last_of('/');
    if (target.empty() || target.c_str()[0] == '/' || slash == std::string_view::npos) {
      current.Assign(target.view());
    } else {
      // Relative to the link's own folder; a path longer than the system
      // takes could not be looked up either.
      current.Cut(slash + 1);
      if (!current.Append(target.view())) return Refused(FailureOf(ENAMETOOLONG));
    }
  }
  if (current.size() > file.size()) return Refused(FailureOf(ENAMETOOLONG));
  if (!current.empty()) std::memcpy(file.data(), current.c_str(), current.size());
  return Result{static_cast<int64_t>(current.size())};
}

// Decides on the opened descriptor: a regular file that someone may write and
// that has no other names the run did not know of, or a character device
// (/dev/null); under a name where the run has had a file this turn, that same
// file; for OpenOf::kMovedHere, the file the run moved there. `emptying` then
// empties a file. A directory, a FIFO, a socket or a disk is refused. The
// descriptor is closed on refusal.
Result PosixFiles::Checked(int fd, bool emptying, const NameAt& at, OpenOf of) {
  struct stat st;
  int error = 0;
  if (Sys().fstat(fd, &st) != 0) {
    error = errno;
  } else if (!names_.IsTheRunsOwn(at, st) || (of == OpenOf::kMovedHere && !names_.MovedHere(at, st))) {
    error = EACCES;
  } else if (S_ISCHR(st.st_mode)) {
    names_.Know(at, st);
    return Result{fd};
  } else if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || (st.st_nlink > 1 && !names_.MayShare(st))) {
    error = EACCES;
  } else if (emptying && st.st_size != 0 && Sys().ftruncate(fd, 0) != 0) {
    error = errno;
  }
  if (error != 0) {
    Sys().close(fd);
    return Result{-1, FailureOf(error)};
  }
  names_.Know(at, st);
  return Result{fd};
}

// The mode that a new file of `kind` is made with (the umask then applies).
mode_t PosixFiles::ModeFor(NewFile kind) const {
  switch (kind) {
    case NewFile::kPrivate:
      return 0600;
    case NewFile::kResult:
      if (names_.ResultMode() >= 0) return static_cast<mode_t>(names_.ResultMode());
      break;
    case NewFile::kNormal:
      break;
  }
  return 0666;
}

// Opens `name` for reading and writing, creating it when it is missing;
// `emptying` empties an existing file. A new file is made only where the name
// itself is free (O_EXCL never follows a link), with the mode of `kind`, and
// keeps the owner's read and write of that mode whatever the umask took away.
// It is made with that mode, never more (the system applies the umask as it
// makes it): an image that waits between passes is no one else's at any
// moment. Where the run knows that no file of its own stands under the name, a
// file found there is another user's and is refused; an existing file is
// opened as a shell's `>` opens one (O_CREAT), so that the system's protection
// of files in shared sticky folders holds for it as it does there.
Result PosixFiles::Make(std::string_view name, bool emptying, NewFile kind) {
  const NameAt at = names_.Place(name);
  if (at.in_missing_folder()) return InMissingFolder(at);
  if (!names_.HasRoomFor(at)) return NoRoom();
  const bool known_absent = names_.KnownAbsent(at);
  const mode_t mode = ModeFor(kind);
  constexpr int kTries = 8;  // the name keeps appearing and going: give up
  for (int i = 0; i < kTries; ++i) {
    int fd = Sys().openat(at.dir, at.c_name(), kOpenFlags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
      if ((umask_ & mode & 0600) != 0) Sys().fchmod(fd, mode & ~(umask_ & ~0600));
      struct stat st;
      if (Sys().fstat(fd, &st) == 0) names_.Know(at, st);
      return Result{fd};
    }
    if (errno != EEXIST) return errno == ELOOP ? LinkRefused(at) : Fail();
    if (known_absent) return Result{-1, FailureOf(EACCES)};
    fd = Sys().openat(at.dir, at.c_name(), kOpenFlags | O_CREAT, mode);
    if (fd >= 0) return Checked(fd, emptying, at);
    if (errno == ELOOP) return LinkRefused(at);
    if (errno != ENOENT) return Fail();
    // The name went meanwhile: try again.
  }
  return Result{-1, FailureOf(EACCES)};
}

}  // namespace posix

FileSystem& RealFileSystem() {
  static posix::PosixFiles files;
  return files;
}

}  // namespace haldup::host
