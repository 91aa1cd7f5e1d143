// The POSIX host's folder-relative names and the run's own-file record
// (host/posix_run_names.h states the contract).
#include "host/posix_run_names.h"

#include <cerrno>
#include <fcntl.h>

#include "host/posix_system_calls.h"

namespace haldup::host::posix {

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

Result InMissingFolder(const NameAt& at) {
  struct stat st;
  if (Sys().fstatat(at.dir, at.missing.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return Result{-1, FailureOf(EACCES)};
  return Result{-1, FailureOf(ENOENT)};
}

// --- One run's names.

// One made there later, or a link put there, is then no place the run looked
// at, and nothing of the run goes there.
void RunNames::HoldFolder(const std::string& name) {
  std::string directory, last;
  SplitName(name, &directory, &last);
  if (directory.empty()) return;
  for (const HeldFolder& folder : folders_) {
    if (folder.spelling == directory) return;
  }
  int fd = OpenFolderForLookups(AT_FDCWD, directory.c_str(), true);
  if (fd >= 0) {
    folders_.push_back(HeldFolder{directory, fd, std::string()});
    return;
  }
  if (errno != ENOENT) return;
  std::string above = directory;
  while (above != "/" && !above.empty()) {
    // Split from a copy: SplitName writes its parts while it reads the name.
    const std::string below = above;
    std::string rest;
    SplitName(below, &above, &rest);
    fd = OpenFolderForLookups(AT_FDCWD, above.empty() ? "." : above.c_str(), true);
    if (fd >= 0) {
      const size_t skip = above.empty() ? 0 : above == "/" ? 1 : above.size() + 1;
      folders_.push_back(HeldFolder{directory, fd, directory.substr(skip)});
      return;
    }
    if (errno != ENOENT) return;
  }
}

NameAt RunNames::PlaceIn(const std::string& name) const {
  std::string directory, last;
  SplitName(name, &directory, &last);
  if (!directory.empty() && !last.empty()) {
    for (const HeldFolder& folder : folders_) {
      if (folder.spelling != directory) continue;
      if (folder.missing.empty()) return NameAt{folder.fd, last, std::string()};
      return NameAt{folder.fd, folder.missing + "/" + last, folder.missing.substr(0, folder.missing.find('/'))};
    }
  }
  return NameAt{AT_FDCWD, name, std::string()};
}

void RunNames::NoteSharedFile(const std::string& name) {
  struct stat st;
  const NameAt at = PlaceIn(name);
  if (!name.empty() && Sys().fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(st.st_mode) && st.st_nlink > 1) {
    shared_files_.emplace_back(st.st_dev, st.st_ino);
  }
}

void RunNames::RecordName(const std::string& name) {
  const NameAt at = PlaceIn(name);
  if (!at.missing.empty()) return;  // nothing can be there until a folder appears, which is denied
  for (const NamedFile& file : own_files_) {
    if (file.dir == at.dir && file.name == at.name) return;
  }
  struct stat st;
  if (Sys().fstatat(at.dir, at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    own_files_.push_back(NamedFile{at.dir, at.name, true, st.st_dev, st.st_ino, false});
  } else if (errno == ENOENT) {
    own_files_.push_back(NamedFile{at.dir, at.name, false, 0, 0, false});
  }
}

void RunNames::NoteResultMode(const std::string& target) {
  struct stat replaced;
  const NameAt at = PlaceIn(target);
  if (!target.empty() && at.missing.empty() &&
      Sys().fstatat(at.dir, at.name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(replaced.st_mode)) {
    result_mode_ = static_cast<int>(replaced.st_mode & 0777);
  }
}

void RunNames::ReleaseFolders() {
  for (const HeldFolder& folder : folders_) Sys().close(folder.fd);
  folders_.clear();
}

// --- Every run's names.

void HeldNames::Add(int64_t id, RunNames&& names) {
  names.id_ = id;
  runs_.push_back(std::move(names));
}

void HeldNames::Release(int64_t id) {
  auto run = runs_.begin();
  while (run->id_ != id) ++run;
  run->ReleaseFolders();
  runs_.erase(run);
}

NameAt HeldNames::Place(const std::string& name) const {
  for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
    NameAt at = run->PlaceIn(name);
    if (at.dir != AT_FDCWD) return at;
  }
  return NameAt{AT_FDCWD, name, std::string()};
}

bool HeldNames::MayShare(const struct stat& st) const {
  if (runs_.empty()) return true;  // no run's names: nothing to tell
  for (const RunNames& run : runs_) {
    for (const auto& [device, inode] : run.shared_files_) {
      if (st.st_dev == device && st.st_ino == inode) return true;
    }
  }
  return false;
}

// The run's own files: once the run has opened, made or moved a file under a
// name during its turn, that name must still hold that file whenever the run
// uses it again. Another user who may write the folder could otherwise
// exchange the run's temp file or target for a file of theirs between two
// steps, and the run would read it as its source or move it into place as its
// result, reporting success.
const RunNames::NamedFile* HeldNames::OwnFileAt(const NameAt& at) const {
  if (runs_.empty()) return nullptr;
  for (const RunNames::NamedFile& file : runs_.back().own_files_) {
    if (file.dir == at.dir && file.name == at.name) return &file;
  }
  return nullptr;
}

RunNames::NamedFile* HeldNames::OwnFileAt(const NameAt& at) {
  return const_cast<RunNames::NamedFile*>(static_cast<const HeldNames*>(this)->OwnFileAt(at));
}

bool HeldNames::IsTheRunsOwn(const NameAt& at, const struct stat& st) const {
  const RunNames::NamedFile* file = OwnFileAt(at);
  return file == nullptr || (file->present && file->device == st.st_dev && file->inode == st.st_ino);
}

bool HeldNames::MovedHere(const NameAt& at, const struct stat& st) const {
  if (runs_.empty()) return true;
  const RunNames::NamedFile* file = OwnFileAt(at);
  return file != nullptr && file->present && file->moved_here && file->device == st.st_dev &&
         file->inode == st.st_ino;
}

bool HeldNames::KnownAbsent(const NameAt& at) const {
  const RunNames::NamedFile* known = OwnFileAt(at);
  return known != nullptr && !known->present;
}

void HeldNames::Know(const NameAt& at, const struct stat& st, bool moved) {
  if (runs_.empty()) return;  // no run's turn: nothing to keep
  if (RunNames::NamedFile* file = OwnFileAt(at)) {
    const bool same = file->present && file->device == st.st_dev && file->inode == st.st_ino;
    *file = RunNames::NamedFile{at.dir, at.name, true, st.st_dev, st.st_ino, moved || (same && file->moved_here)};
    return;
  }
  runs_.back().own_files_.push_back(RunNames::NamedFile{at.dir, at.name, true, st.st_dev, st.st_ino, moved});
}

void HeldNames::Forget(const NameAt& at) {
  if (runs_.empty()) return;
  if (RunNames::NamedFile* file = OwnFileAt(at)) {
    file->present = false;
    return;
  }
  runs_.back().own_files_.push_back(RunNames::NamedFile{at.dir, at.name, false, 0, 0, false});
}

int HeldNames::ResultMode() const { return runs_.empty() ? -1 : runs_.back().result_mode_; }

}  // namespace haldup::host::posix
