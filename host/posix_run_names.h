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
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/files.h"

namespace haldup::host::posix {

// Where a name is looked up: a held folder and the last component, or the
// current directory (AT_FDCWD) and the whole name.
struct NameAt {
  int dir;
  std::string name;
  // For a name whose folder did not exist when the run took its names: the
  // first missing component, under `dir`, the nearest folder that did.
  std::string missing;
};

// The directory part of `name` as spelled ("" for none, "/" for the root)
// and its last component. `name` must be neither of the two outputs.
void SplitName(const std::string& name, std::string* directory, std::string* last);

// A call on a name (NameAt::missing set) whose folder was missing when the run
// took its names: kNotFound while the folder is still missing; kAccessDenied
// once a folder or a link has appeared there.
Result InMissingFolder(const NameAt& at);

// What one run takes with its names.
class RunNames {
 public:
  // Holds the folder of `name` (the current directory needs no holding: the
  // process holds it), open from now on. A folder that does not exist is held
  // by the nearest folder above it that does. A folder that cannot be opened
  // for another reason is not held, and its names are looked up by path.
  void HoldFolder(const std::string& name);
  // Where `name` is looked up for this run.
  NameAt PlaceIn(const std::string& name) const;
  // Notes `name`'s file, when it is a regular file with other hard links, as
  // one the run may open although it has them (the source and the target).
  void NoteSharedFile(const std::string& name);
  // Notes what `name` holds as the run takes its turn: the file there, or
  // that there is none.
  void RecordName(const std::string& name);
  // Notes the permission bits of the target file as it stands, when it is a
  // plain file: what a result may grant (NewFile::kResult).
  void NoteResultMode(const std::string& target);
  // Closes the held folders.
  void ReleaseFolders();

 private:
  friend class HeldNames;

  struct HeldFolder {
    std::string spelling;  // the directory part of the names, as spelled
    int fd = -1;           // for lookups
    // Where the folder was missing: the path from the nearest existing folder,
    // which fd holds, down to it.
    std::string missing;
  };

  // A name of a run (as PlaceIn gives it) and what the run knows stands there:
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

  int64_t id_ = 0;
  std::vector<HeldFolder> folders_;
  std::vector<std::pair<dev_t, ino_t>> shared_files_;
  // The file that each name of the run has held since the run had it there.
  std::vector<NamedFile> own_files_;
  // The permission bits of the target file found when the run took its names
  // (NewFile::kResult); -1 when there was no plain file there.
  int result_mode_ = -1;
};

// The names of every run that holds them (LockRun to Unlock). The own-file
// record is the latest run's; without a run there is nothing to tell, and
// every file is the run's own.
class HeldNames {
 public:
  // Keeps `names` as the latest run's, under the handle `id`.
  void Add(int64_t id, RunNames&& names);
  // Closes the folders of the run `id` (which must hold names) and forgets
  // its names.
  void Release(int64_t id);

  // Where `name` is looked up: in the held folder of the latest run that
  // holds its directory, else by its path.
  NameAt Place(const std::string& name) const;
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
  // Notes `st` as the run's file under `at`; `moved` when the run has just
  // moved it there. A file the run moved stays the moved one while the name
  // holds it (opening and emptying it again).
  void Know(const NameAt& at, const struct stat& st, bool moved = false);
  // The run has removed or moved away the file under `at`: any file there
  // from now on is someone else's.
  void Forget(const NameAt& at);
  // The latest run's NoteResultMode bits, or -1 (no run, or no plain file).
  int ResultMode() const;

 private:
  const RunNames::NamedFile* OwnFileAt(const NameAt& at) const;
  RunNames::NamedFile* OwnFileAt(const NameAt& at);

  // A run holds one at a time, so a short list searched in turn does (the
  // tree of a map would add its own code pages to the run's resident memory).
  std::vector<RunNames> runs_;
};

}  // namespace haldup::host::posix
