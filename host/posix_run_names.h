// The POSIX host's folder-relative names: the folders a run holds, and the
// record of the files the run has under its names.
//
// This room holds: NameAt (where a name is looked up), RunNames (what one
// LockRun takes: its held folders, including the missing ones held as the
// nearest existing folder, the files it may share, its own-file record and
// the rights of its result) and HeldNames (every run's RunNames, which each
// call on a name consults). posix_files.cpp calls it for every name;
// posix_run_lock.cpp places a run's names with it. It calls the system only
// through posix_system_calls.h. (That header has the map of the rooms.)
//
// Contract: while a run holds its names, a name whose directory part is spelled
// as the run spelled it is looked up in the held folder, never by its path
// again; a name in a folder that was missing is found nowhere while that
// folder is still missing (kNotFound) and refused once something stands there
// (kAccessDenied). The record answers, for a name of the latest run, whether a
// file met there is the one the run knows stands there. Nothing here blocks,
// and nothing but ReleaseFolders and HeldNames::Release closes a descriptor.
//
// Capacity: every record has a fixed room, made with the host (nothing here
// allocates). A run holds the folders of its three names (kFolders), notes at
// most its source and target as files it may share (kSharedFiles), and keeps
// the files of up to kNamedFiles names, their spellings in kNameBytes bytes
// (the run's three names, however long, always fit: each is noted once as a
// folder's spelling and once as a name). A call on a name that would need one
// more record than the room holds fails with kNoMemory before it changes
// anything. At most kRuns runs hold their names at once; LockRun refuses
// one more (host/files.h: no lock can be had, kAccessDenied).
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/files.h"
#include "host/posix_system_calls.h"

namespace haldup::host::posix {

// Where a name is looked up: a held folder and the last component, or the
// current directory (AT_FDCWD) and the whole name.
struct NameAt {
  int dir;
  // The name from `dir`. It is terminated: it ends where the name handed to
  // Place ended, which a PathBuffer holds.
  std::string_view name;
  // For a name whose folder did not exist when the run took its names: the
  // length of its first component, the first missing folder, under `dir`
  // (the nearest folder that did); 0 for any other name.
  size_t missing_folder = 0;

  const char* c_name() const { return name.data(); }
  bool in_missing_folder() const { return missing_folder != 0; }
};

// The directory part of `name` as spelled ("" for none, "/" for the root)
// and its last component, as views of `name`.
void SplitName(std::string_view name, std::string_view* directory, std::string_view* last);

// A call on a name (NameAt::in_missing_folder) whose folder was missing when
// the run took its names: kNotFound while the folder is still missing;
// kAccessDenied once a folder or a link has appeared there.
Result InMissingFolder(const NameAt& at);

// What one run takes with its names.
class RunNames {
 public:
  static constexpr size_t kFolders = 3;      // of the source, the target and the temp name
  static constexpr size_t kSharedFiles = 2;  // the source and the target
  static constexpr size_t kNamedFiles = 8;   // the three names, and those the run makes files under
  static constexpr size_t kNameBytes = 6 * PathBuffer::kRoom;

  // Holds the folder of `name` (the current directory needs no holding: the
  // process holds it), open from now on. A folder that does not exist is held
  // by the nearest folder above it that does. A folder that cannot be opened
  // for another reason is not held, and its names are looked up by path.
  // `room` holds the folders' paths for the system calls.
  void HoldFolder(std::string_view name, PathBuffer& room);
  // Where `name` (terminated) is looked up for this run.
  NameAt PlaceIn(std::string_view name) const;
  // Notes `name`'s file, when it is a regular file with other hard links, as
  // one the run may open although it has them (the source and the target).
  void NoteSharedFile(std::string_view name);
  // Notes what `name` holds as the run takes its turn: the file there, or
  // that there is none.
  void RecordName(std::string_view name);
  // Notes the permission bits of the target file as it stands, when it is a
  // plain file: what a result may grant (NewFile::kResult).
  void NoteResultMode(std::string_view target);
  // Closes the held folders and forgets everything noted.
  void ReleaseFolders();

 private:
  friend class HeldNames;

  // Bytes of names_ (a spelling or a name).
  struct Text {
    uint32_t at = 0;
    uint32_t size = 0;
  };

  struct HeldFolder {
    Text spelling;  // the directory part of the names, as spelled
    int fd = -1;    // for lookups
    // Where the folder was missing: the path from the nearest existing
    // folder, which fd holds, down to it, from `missing_at` of the spelling.
    bool missing = false;
    uint32_t missing_at = 0;
  };

  // A name of a run (as PlaceIn gives it) and what the run knows stands there:
  // the file it met there when it took its turn, or made or moved there
  // since; or nothing (`present` false: nothing stood there, or the run has
  // removed or moved away what did). moved_here when the run itself moved
  // that file to the name.
  struct NamedFile {
    int dir;
    Text name;
    bool present;
    dev_t device;
    ino_t inode;
    bool moved_here;
  };

  std::string_view View(Text text) const { return std::string_view(names_ + text.at, text.size); }
  // Keeps `text` among the run's names: false when it does not fit.
  bool Keep(std::string_view text, Text* kept);
  const NamedFile* FileAt(const NameAt& at) const;
  // Whether `more` new named files, of `bytes` in all, still fit.
  bool HasRoom(size_t more, size_t bytes) const;
  // Adds a named file (which must fit).
  void AddFile(const NameAt& at, bool present, dev_t device, ino_t inode, bool moved);

  int64_t id_ = 0;  // 0: no run holds these
  std::array<HeldFolder, kFolders> folders_;
  size_t folder_count_ = 0;
  std::array<dev_t, kSharedFiles> shared_devices_;
  std::array<ino_t, kSharedFiles> shared_inodes_;
  size_t shared_count_ = 0;
  // The file that each name of the run has held since the run had it there.
  std::array<NamedFile, kNamedFiles> own_files_;
  size_t own_count_ = 0;
  // The permission bits of the target file found when the run took its names
  // (NewFile::kResult); -1 when there was no plain file there.
  int result_mode_ = -1;
  // The bytes of the spellings and names above, one after the other, in
  // kNameBytes of the room HeldNames gives the run.
  size_t names_used_ = 0;
  char* names_ = nullptr;
};

// The names of every run that holds them (LockRun to Unlock). The own-file
// record is the latest run's; without a run there is nothing to tell, and
// every file is the run's own.
class HeldNames {
 public:
  static constexpr size_t kRuns = 4;

  // The empty names of a new run, to be held under `id` (greater than every
  // id before it) once they are filled: null when kRuns runs hold names. They
  // count as held from now on; Release gives them back.
  RunNames* Begin(int64_t id);
  // Which of the kRuns places the run `id` holds (for records kept beside
  // these), or -1.
  int PlaceOf(int64_t id) const;
  // Closes the folders of the run `id` (which must hold names) and forgets
  // its names.
  void Release(int64_t id);

  // Where `name` (terminated) is looked up: in the held folder of the latest
  // run that holds its directory, else by its path.
  NameAt Place(std::string_view name) const;
  // Whether the run may open `st` although it has other names: it was a run's
  // source or target when the run took its names (any file, without a run).
  bool MayShare(const struct stat& st) const;
  // Whether `st`, met under `at`, is the file the run last had there (or the
  // run has had none there yet).
  bool IsTheRunsOwn(const NameAt& at, const struct stat& st) const;
  // Whether `st`, met under `at`, is the file the run moved there itself
  // (any file is, without a run's turn: there is nothing to tell then).
  bool MovedHere(const NameAt& at, const struct stat& st) const;
  // Whether the run knows that no file of its own stands under `at`.
  bool KnownAbsent(const NameAt& at) const;
  // Whether the record has room to note the files under `at` (and `also`,
  // when given): Know and Forget of those names then cannot fail. Always,
  // without a run.
  bool HasRoomFor(const NameAt& at, const NameAt* also = nullptr) const;
  // Notes `st` as the run's file under `at`; `moved` when the run has just
  // moved it there. A file the run moved stays the moved one while the name
  // holds it (opening and emptying it again). Requires HasRoomFor(at).
  void Know(const NameAt& at, const struct stat& st, bool moved = false);
  // The run has removed or moved away the file under `at`: any file there
  // from now on is someone else's. Requires HasRoomFor(at).
  void Forget(const NameAt& at);
  // The latest run's NoteResultMode bits, or -1 (no run, or no plain file).
  int ResultMode() const;

 private:
  RunNames* Latest();
  const RunNames* Latest() const;

  // A run holds one at a time, so a few places searched in turn do.
  std::array<RunNames, kRuns> runs_;
  // The rooms for each place's names, apart from the records: a room no run
  // has taken costs no page of memory.
  std::array<std::array<char, RunNames::kNameBytes>, kRuns> name_rooms_;
  // The places held, the latest last.
  std::array<size_t, kRuns> order_{};
  size_t held_ = 0;
};

}  // namespace haldup::host::posix
