// The POSIX host's folder-relative names and the run's own-file record
// (host/posix_run_names.h states the contract).
#include "host/posix_run_names.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>

#include "host/posix_system_calls.h"

namespace haldup::host::posix {

void SplitName(std::string_view name, std::string_view* directory, std::string_view* last) {
  const size_t slash = name.find_last_of('/');
  if (slash == std::string_view::npos) {
    *directory = std::string_view();
    *last = name;
    return;
  }
  *directory = name.substr(0, slash == 0 ? 1 : slash);
  *last = name.substr(slash + 1);
}

Result InMissingFolder(const NameAt& at) {
  // The first missing folder's name, terminated for the call: a component
  // longer than any name can be is missing all the same.
  char first[NAME_MAX + 1];
  struct stat st;
  if (at.missing_folder < sizeof first) {
    std::memcpy(first, at.name.data(), at.missing_folder);
    first[at.missing_folder] = '\0';
    if (Sys().fstatat(at.dir, first, &st, AT_SYMLINK_NOFOLLOW) == 0) return Result{-1, FailureOf(EACCES)};
  }
  return Result{-1, FailureOf(ENOENT)};
}

// --- One run's names.

bool RunNames::Keep(std::string_view text, Text* kept) {
  if (text.size() > kNameBytes - names_used_) return false;
  if (!text.empty()) std::memcpy(names_ + names_used_, text.data(), text.size());
  *kept = Text{static_cast<uint32_t>(names_used_), static_cast<uint32_t>(text.size())};
  names_used_ += text.size();
  return true;
}

// One made there later, or a link put there, is then no place the run looked
// at, and nothing of the run goes there.
void RunNames::HoldFolder(std::string_view name, PathBuffer& room) {
  std::string_view directory, last;
  SplitName(name, &directory, &last);
  if (directory.empty()) return;
  for (size_t i = 0; i < folder_count_; ++i) {
    if (View(folders_[i].spelling) == directory) return;
  }
  // There is a place for each of the run's three names, and each name's
  // spelling fits (host/posix_run_names.h).
  HeldFolder folder;
  if (folder_count_ == folders_.size() || room.Assign(directory) != Failure::kNone ||
      !Keep(directory, &folder.spelling)) {
    return;
  }
  folder.fd = OpenFolderForLookups(AT_FDCWD, room.c_str(), true);
  if (folder.fd >= 0) {
    folders_[folder_count_++] = folder;
    return;
  }
  if (errno == ENOENT) {
    std::string_view above = directory;
    while (above != "/" && !above.empty()) {
      std::string_view rest;
      SplitName(above, &above, &rest);
      room.Assign(above.empty() ? std::string_view(".") : above);
      folder.fd = OpenFolderForLookups(AT_FDCWD, room.c_str(), true);
      if (folder.fd >= 0) {
        folder.missing = true;
        folder.missing_at = static_cast<uint32_t>(above.empty() ? 0 : above == "/" ? 1 : above.size() + 1);
        folders_[folder_count_++] = folder;
        return;
      }
      if (errno != ENOENT) break;
    }
  }
  names_used_ -= folder.spelling.size;  // the spelling kept for nothing
}

NameAt RunNames::PlaceIn(std::string_view name) const {
  std::string_view directory, last;
  SplitName(name, &directory, &last);
  if (!directory.empty() && !last.empty()) {
    for (size_t i = 0; i < folder_count_; ++i) {
      const HeldFolder& folder = folders_[i];
      if (View(folder.spelling) != directory) continue;
      if (!folder.missing) return NameAt{folder.fd, last, 0};
      // The path from the held folder: the name's own bytes from where the
      // missing part of its folder starts.
      const std::string_view below = name.substr(folder.missing_at);
      return NameAt{folder.fd, below, below.find('/')};
    }
  }
  return NameAt{AT_FDCWD, name, 0};
}

void RunNames::NoteSharedFile(std::string_view name) {
  struct stat st;
  const NameAt at = PlaceIn(name);
  if (!name.empty() && shared_count_ < kSharedFiles &&
      Sys().fstatat(at.dir, at.c_name(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
      st.st_nlink > 1) {
    shared_devices_[shared_count_] = st.st_dev;
    shared_inodes_[shared_count_] = st.st_ino;
    ++shared_count_;
  }
}

const RunNames::NamedFile* RunNames::FileAt(const NameAt& at) const {
  for (size_t i = 0; i < own_count_; ++i) {
    if (own_files_[i].dir == at.dir && View(own_files_[i].name) == at.name) return &own_files_[i];
  }
  return nullptr;
}

bool RunNames::HasRoom(size_t more, size_t bytes) const {
  return own_count_ + more <= own_files_.size() && bytes <= kNameBytes - names_used_;
}

void RunNames::AddFile(const NameAt& at, bool present, dev_t device, ino_t inode, bool moved) {
  NamedFile& file = own_files_[own_count_++];
  file = NamedFile{at.dir, Text{}, present, device, inode, moved};
  Keep(at.name, &file.name);
}

void RunNames::RecordName(std::string_view name) {
  const NameAt at = PlaceIn(name);
  if (at.in_missing_folder()) return;  // nothing can be there until a folder appears, which is denied
  if (FileAt(at) != nullptr || !HasRoom(1, at.name.size())) return;
  struct stat st;
  if (Sys().fstatat(at.dir, at.c_name(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    AddFile(at, true, st.st_dev, st.st_ino, false);
  } else if (errno == ENOENT) {
    AddFile(at, false, 0, 0, false);
  }
}

void RunNames::NoteResultMode(std::string_view target) {
  struct stat replaced;
  const NameAt at = PlaceIn(target);
  if (!target.empty() && !at.in_missing_folder() &&
      Sys().fstatat(at.dir, at.c_name(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(replaced.st_mode)) {
    result_mode_ = static_cast<int>(replaced.st_mode & 0777);
  }
}

void RunNames::ReleaseFolders() {
  for (size_t i = 0; i < folder_count_; ++i) Sys().close(folders_[i].fd);
  folder_count_ = 0;
  shared_count_ = 0;
  own_count_ = 0;
  result_mode_ = -1;
  names_used_ = 0;
}

// --- Every run's names.

RunNames* HeldNames::Begin(int64_t id) {
  if (held_ == kRuns) return nullptr;
  size_t place = 0;
  while (runs_[place].id_ != 0) ++place;
  runs_[place].id_ = id;
  runs_[place].names_ = name_rooms_[place].data();
  order_[held_++] = place;
  return &runs_[place];
}

int HeldNames::PlaceOf(int64_t id) const {
  for (size_t i = 0; i < held_; ++i) {
    if (runs_[order_[i]].id_ == id) return static_cast<int>(order_[i]);
  }
  return -1;
}

void HeldNames::Release(int64_t id) {
  size_t i = 0;
  while (runs_[order_[i]].id_ != id) ++i;
  RunNames& run = runs_[order_[i]];
  run.ReleaseFolders();
  run.id_ = 0;
  for (; i + 1 < held_; ++i) order_[i] = order_[i + 1];
  --held_;
}

RunNames* HeldNames::Latest() { return held_ == 0 ? nullptr : &runs_[order_[held_ - 1]]; }
const RunNames* HeldNames::Latest() const { return held_ == 0 ? nullptr : &runs_[order_[held_ - 1]]; }

NameAt HeldNames::Place(std::string_view name) const {
  for (size_t i = held_; i > 0; --i) {
    NameAt at = runs_[order_[i - 1]].PlaceIn(name);
    if (at.dir != AT_FDCWD) return at;
  }
  return NameAt{AT_FDCWD, name, 0};
}

bool HeldNames::MayShare(const struct stat& st) const {
  if (held_ == 0) return true;  // no run's names: nothing to tell
  for (size_t i = 0; i < held_; ++i) {
    const RunNames& run = runs_[order_[i]];
    for (size_t j = 0; j < run.shared_count_; ++j) {
      if (st.st_dev == run.shared_devices_[j] && st.st_ino == run.shared_inodes_[j]) return true;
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
bool HeldNames::IsTheRunsOwn(const NameAt& at, const struct stat& st) const {
  const RunNames* run = Latest();
  const RunNames::NamedFile* file = run ? run->FileAt(at) : nullptr;
  return file == nullptr || (file->present && file->device == st.st_dev && file->inode == st.st_ino);
}

bool HeldNames::MovedHere(const NameAt& at, const struct stat& st) const {
  const RunNames* run = Latest();
  if (run == nullptr) return true;
  const RunNames::NamedFile* file = run->FileAt(at);
  return file != nullptr && file->present && file->moved_here && file->device == st.st_dev &&
         file->inode == st.st_ino;
}

bool HeldNames::KnownAbsent(const NameAt& at) const {
  const RunNames* run = Latest();
  const RunNames::NamedFile* known = run ? run->FileAt(at) : nullptr;
  return known != nullptr && !known->present;
}

bool HeldNames::HasRoomFor(const NameAt& at, const NameAt* also) const {
  const RunNames* run = Latest();
  if (run == nullptr) return true;
  size_t more = 0, bytes = 0;
  if (run->FileAt(at) == nullptr) {
    ++more;
    bytes += at.name.size();
  }
  if (also != nullptr && run->FileAt(*also) == nullptr && !(also->dir == at.dir && also->name == at.name)) {
    ++more;
    bytes += also->name.size();
  }
  return run->HasRoom(more, bytes);
}

void HeldNames::Know(const NameAt& at, const struct stat& st, bool moved) {
  RunNames* run = Latest();
  if (run == nullptr) return;  // no run's turn: nothing to keep
  if (RunNames::NamedFile* file = const_cast<RunNames::NamedFile*>(run->FileAt(at))) {
    const bool same = file->present && file->device == st.st_dev && file->inode == st.st_ino;
    file->present = true;
    file->device = st.st_dev;
    file->inode = st.st_ino;
    file->moved_here = moved || (same && file->moved_here);
    return;
  }
  if (run->HasRoom(1, at.name.size())) run->AddFile(at, true, st.st_dev, st.st_ino, moved);
}

void HeldNames::Forget(const NameAt& at) {
  RunNames* run = Latest();
  if (run == nullptr) return;
  if (RunNames::NamedFile* file = const_cast<RunNames::NamedFile*>(run->FileAt(at))) {
    file->present = false;
    return;
  }
  if (run->HasRoom(1, at.name.size())) run->AddFile(at, false, 0, 0, false);
}

int HeldNames::ResultMode() const {
  const RunNames* run = Latest();
  return run == nullptr ? -1 : run->result_mode_;
}

}  // namespace haldup::host::posix
