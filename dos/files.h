// The DOS layer's file services by handle, over the host's file system.
//
// Reproduces what the programs rely on from DOS:
// - handles from a fixed table (kFirstHandle on); a full table is kTooManyOpenFiles;
// - the read-only attribute: a file whose mode grants write permission to no one
//   cannot be opened for writing, created anew, deleted or renamed (kAccessDenied),
//   for every user; a directory named where a file is expected is kAccessDenied too;
// - delete and rename act on files only: a directory, a device, a FIFO or a socket
//   stays where it is (kAccessDenied), so that a run never moves /dev/null away;
// - a FIFO, a socket or a block device is never opened (kAccessDenied): every
//   open is for reading and writing, and a run would wait for ever on a full
//   pipe or write onto a disk;
// - a missing name is kFileNotFound when its directory exists, kPathNotFound when
//   it does not;
// - rename never replaces an existing file (kAccessDenied);
// - no file is opened, created or emptied through a symbolic link, and what is
//   checked is the file opened (host::FileSystem): a link, or a file that is not
//   the one looked at, under a name the run opens is kAccessDenied;
// - seek offsets are unsigned 32-bit values, and seeking anywhere is no error;
// - a full disk is a write that stores fewer bytes than asked, not an error.
//
// Each handle has one BufferedFile (dos/buffered_file.h), whose contract the
// calls by handle below keep: its buffer of kBufferSize bytes serves reads and
// holds writes, so that a run of small requests costs few host calls, and it
// alone reserves disk space for committed writes. Buffer gives a handle's
// BufferedFile to callers that work on it directly.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "dos/buffered_file.h"
#include "dos/error.h"
#include "host/files.h"

namespace haldup::dos {

using Handle = int;
// Whom a new file is for, and which file an open must find
// (host::FileSystem): the host gives each its own meaning.
using host::NewFile;
using host::OpenOf;
inline constexpr Handle kNoHandle = -1;
inline constexpr Handle kFirstHandle = 5;  // 0 to 4 are the standard devices
inline constexpr int kHandleTable = 20;    // DOS's default FILES=20
inline constexpr uint32_t kBufferSize = BufferedFile::kMemory;

struct Opened {
  Handle handle = kNoHandle;
  DosError error = DosError::kNone;
};

// The outcome of taking a run's turn: the lock's handle, -1 when none is
// held; interrupted when a caught signal (the break key) cut the wait short.
struct NameLock {
  int64_t handle = -1;
  bool interrupted = false;
};

class Files {
 public:
  explicit Files(host::FileSystem& host);
  ~Files();  // closes every open handle
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  // Creates a file, or empties an existing one, open for reading and writing.
  // A file it makes is for `kind` (an existing one keeps its rights).
  Opened Create(std::string_view name, NewFile kind = NewFile::kNormal);
  // Opens an existing file for reading and writing; with OpenOf::kMovedHere
  // only the file that the run moved to that name itself (any other is
  // kAccessDenied).
  Opened Open(std::string_view name, OpenOf of = OpenOf::kAnyFile);
  // Opens a file for reading and writing, creating it empty (for `kind`)
  // when it is missing; an existing file is never emptied.
  Opened OpenOrCreate(std::string_view name, NewFile kind = NewFile::kNormal);
  // The handle's BufferedFile, null when the handle is not open. It stays the
  // handle's until Close.
  BufferedFile* Buffer(Handle h);
  // The calls of the handle's BufferedFile (its contract), by handle; an
  // invalid handle gives kInvalidHandle.
  // Writes out, gives back reserved space and closes.
  WriteBack Close(Handle h);
  Transfer Read(Handle h, void* buffer, uint32_t n);
  Transfer Write(Handle h, const void* buffer, uint32_t n);
  // Writes out what is pending.
  WriteBack Flush(Handle h);
  WriteBack Commit(Handle h);
  void ExpectLength(Handle h, uint64_t length);
  // Obtains the buffers of `count` handles now, so that opening that many files
  // later needs no memory; false when the memory cannot be had (nothing is
  // kept then). A run calls it before it touches any file. An open on another
  // handle whose buffer cannot be had then closes the file it opened and
  // fails with kInsufficientMemory.
  bool MakeBuffers(int count);
  // Seek offsets are unsigned 32-bit values, as DOS takes them.
  DosError Seek(Handle h, uint32_t offset);
  // The file's length, including buffered writes.
  Length Size(Handle h);
  DosError Delete(std::string_view name);
  // Whether `name` is a link to a file that has other names: a symbolic link,
  // or a writable plain file with more than one hard link (false when it
  // cannot be looked up, and on a host without links). Writing through such
  // a name would change a file that another name shows.
  bool IsLink(std::string_view name);
  // Deletes `name` if it is such a link: the name goes, and the file stays
  // untouched under its other names (the file a symbolic link points to).
  // kFileNotFound when no link bears the name.
  DosError DeleteLink(std::string_view name);
  // The name of the file that `name` leads to: `name` itself, or, for a
  // symbolic link, the file the links lead to (host::FileSystem::ResolveLink),
  // written into `file`; `name` when that cannot be found out or does not
  // fit in `file`, so that the run meets the link there (no file is opened
  // or made through one) and reports it, and on a host without links. The
  // view is of `file` or of `name`.
  std::string_view FileOf(std::string_view name, std::span<char> file);
  // Takes the run's turn on its names and holds the folders of its target
  // and temp name (host::FileSystem::LockRun), waiting while another process
  // holds a turn they share; the lock's handle, with interrupted set when a
  // caught signal (the break key) cut the wait short. Only a host that finds
  // no folder to lock (kNotFound, kNoFolder: nothing can be made there) leaves
  // the run to go on without a turn. Every other failure of the host (no lock
  // where one is due, a lock the system cannot make or wait for) is a turn
  // that cannot be had, never "no lock": every later file operation of this
  // Files by name (create, open, delete, rename) fails with kAccessDenied, so
  // that the run fails at its first one as a denied operation does and
  // touches no file. (A host where no other program can meet the names gives
  // every turn at once, holding nothing: host/files.h.)
  NameLock LockRun(std::string_view source, std::string_view target, std::string_view temp);
  // Whether LockRun found that no lock could be had where one was due.
  bool refused() const { return refused_; }
  void Unlock(int64_t lock);
  DosError Rename(std::string_view from, std::string_view to);
  // Whether two names denote the same file: names that the host takes for one
  // file whether or not it exists (on POSIX hosts the same bytes; on Windows
  // as Windows would open them), or one existing file reached by both
  // (another spelling, a hard or symbolic link) where the host tells files'
  // identities; on a host that tells none, its names decide alone.
  bool SameFile(std::string_view a, std::string_view b);
  // Closes every open handle, flushing them; reports whether all writes landed.
  WriteBack CloseAll();

 private:
  // A handle's slot: its file, whose buffer is made once (MakeBuffers, or the
  // first open on it) and kept for the slot.
  struct Slot {
    explicit Slot(host::FileSystem& host) : file(host) {}
    bool open = false;
    BufferedFile file;
  };
  template <size_t... kHandle>
  static std::array<Slot, kHandleTable> MakeSlots(host::FileSystem& host, std::index_sequence<kHandle...>) {
    return {Slot((static_cast<void>(kHandle), host))...};
  }

  Slot* Find(Handle h);
  bool HasFreeSlot() const;
  Opened Adopt(host::Result opened);
  DosError Missing(std::string_view name);
  // file_only: the name must also be a regular file (delete and rename).
  DosError CheckWritableFile(std::string_view name, bool must_exist, bool file_only = false);

  host::FileSystem& host_;
  // The handle table, by handle (0 to kFirstHandle - 1 are never used).
  std::array<Slot, kHandleTable> slots_;
  bool refused_ = false;  // no turn could be had where one was due
};

}  // namespace haldup::dos
