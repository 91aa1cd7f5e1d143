// The host layer's file system: the operating system's file services, as
// plain calls that return values.
//
// This is the only interface through which the programs touch files. Every call
// returns a Result: a count (bytes moved, a descriptor, an offset, a size) and the
// kind of failure it met (Failure::kNone on success). The kind is the host's
// own word for the fault, mapped once from the operating system's (errno on
// POSIX, the Win32 error on Windows): nothing above this layer reads errno or
// a Win32 error, and the host knows nothing of the DOS layer's codes, which
// that layer's one table gives each kind.
//
// Every call but Separators is abstract, so that no implementation can miss
// one: the real files (RealFileSystem) implement them all, and a test double
// derives from FileSystemWrapper (host/files_wrapper.h), which passes every
// call on, and overrides only the calls it changes
// (tests/support/fault_files.h fails chosen ones).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "host/names.h"

namespace haldup::host {

// What went wrong in a call. The errno names below say what each kind is on a
// POSIX host.
enum class Failure : uint8_t {
  kNone,
  kNotFound,        // the name is missing (ENOENT)
  kNoFolder,        // a folder on the way is missing or not a folder (ENOTDIR)
  kNameTooLong,     // ENAMETOOLONG
  kLinkLoop,        // too many symbolic links on the way (ELOOP)
  kTooManyOpen,     // EMFILE, ENFILE
  kAccessDenied,    // EACCES, EPERM, ETXTBSY, ENOTEMPTY, and the seam's refusals
  kIsFolder,        // EISDIR
  kExists,          // EEXIST
  kDiskFull,        // ENOSPC
  kTooLarge,        // the file would pass the largest size (EFBIG)
  kBadHandle,       // EBADF
  kInvalid,         // an argument the call cannot take (EINVAL)
  kNoMemory,        // ENOMEM
  kNotSameDevice,   // EXDEV
  kWriteProtected,  // EROFS
  kNotReady,        // no medium, no device (ENXIO, ENODEV, ENOMEDIUM)
  kNotSupported,    // the file or its file system cannot do this (EOPNOTSUPP)
  kInterrupted,     // a caught signal ended the wait (EINTR)
  // A device's own faults, where the host tells them apart.
  kUnknownUnit,
  kUnknownCommand,
  kCrc,
  kBadRequestLength,
  kSeekError,
  kUnknownMedium,
  kSectorNotFound,
  kOutOfPaper,
  kWriteFault,
  kReadFault,
  kDeviceFailure,   // any other fault of the device or the system (EIO, ...)
};

struct Result {
  int64_t count = 0;
  Failure error = Failure::kNone;
  bool ok() const { return error == Failure::kNone; }
};

// What the DOS layer needs to know about a name before it acts on it.
struct FileInfo {
  bool exists = false;
  bool is_directory = false;
  bool writable = false;  // some write permission bit is set (mode & 0222)
  bool is_special = false;  // neither a regular file nor a directory: a device, FIFO or socket
  bool is_pipe = false;     // a FIFO or a socket (is_special too)
  bool is_link = false;     // the name itself is a symbolic link (the rest describes its file)
  bool is_block_device = false;  // a disk or partition (is_special too)
  // Which file the name leads to, and how many names that file has, where
  // the host tells them (has_identity): a host with links, hard or symbolic
  // (POSIX, Windows), for a name that exists. A host whose files have one
  // name each and no links (DOS) leaves has_identity false, and the three
  // numbers mean nothing: its names alone tell its files apart (SameName).
  bool has_identity = false;
  uint64_t links = 0;       // the file's number of names (hard links)
  uint64_t device = 0;
  uint64_t inode = 0;
};
// The most symbolic links followed from one name (FileOf): the POSIX
// systems' own limit for a path.
inline constexpr int kMostLinks = 40;

// Whom a file that Create or OpenOrCreate makes is for. The host gives a new
// file the rights that suit it, in its own terms; a file that exists already
// keeps its own. (A host whose files have no such rights takes every kind
// alike.) On a POSIX host the kind is the mode asked of the system call that
// makes the file, and the umask applies to it as to any new file, except
// that it never takes the owner's read and write that the kind gives: a run
// can always finish what it makes.
enum class NewFile : uint8_t {
  // DOS's normal attribute: 0666 less the umask, with the owner's read and
  // write always kept.
  kNormal,
  // Its owner's alone (0600): an image that waits between passes, which no
  // one else has any business reading.
  kPrivate,
  // The run's result: the permission bits of the target file that the result
  // replaces, as the run found it when it took its names (LockRun), so that a
  // result never grants more than the file it replaces did; kNormal where
  // there was no such file (no target, or no plain file there).
  kResult,
};

// Which file an Open must find under the name.
enum class OpenOf : uint8_t {
  kAnyFile,  // whatever the name holds, as the rules above allow
  // The file that this run itself last moved to the name (RenameNoReplace)
  // during its turn (LockRun), decided on the opened descriptor: any other
  // file there, or one when the run moved none there, fails with
  // kAccessDenied and is neither read nor changed. (Without a turn there is
  // nothing to tell, and any file does.)
  kMovedHere,
};

// Names are views of their bytes, not terminated: a host copies a name into a
// bounded buffer of its own and fails a name longer than it can take with
// kNameTooLong (a name holding a NUL byte, which no host can pass on, with
// kInvalid). No call keeps a view past its return. A host may keep what it
// notes of a run (LockRun) in records of a fixed room: a call that would need
// one record more than the room holds fails with kNoMemory, having changed
// nothing.
//
// Some parts of the seam are a host's only where it has what they guard
// against: links, other users, other programs running at once. A host that
// has none of these (DOS: one program at a time, one user, a file has one
// name) answers them "not here", and the layers above act on the answer:
// - Stat leaves FileInfo::has_identity and is_link false: two names are one
//   file when SameName says so, and no name shares its file;
// - LockRun gives the turn at once (kNone, any handle) and holds nothing:
//   there is no one to take turns with and no folder to hold, and Unlock of
//   that handle does nothing;
// - ResolveLink answers kNotSupported: no name is a link, each is its own
//   file.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opening and creating. Each one opens a regular file for reading and
  // writing and never goes through a symbolic link in the name's last
  // component: such a link fails with kAccessDenied (a loop of links with kLinkLoop).
  // What is decided is decided on the opened descriptor, before any byte of
  // the file changes: a name that turns out to be a directory, a FIFO, a
  // socket or a disk (a character device such as /dev/null is opened), a file
  // that no one may write, or, while a run holds its names (LockRun), a file
  // with other hard links that was neither the run's source nor its target
  // before the run, fails with kAccessDenied and the file stays as it was. count is
  // the descriptor.
  //
  // Opens an existing file, one that `of` allows.
  virtual Result Open(std::string_view name, OpenOf of) = 0;
  // Creates a file, or empties an existing one. A new file is made only where
  // the name itself is free, with the rights of `kind`; an existing one keeps
  // its rights.
  virtual Result Create(std::string_view name, NewFile kind) = 0;
  // As Create, but an existing file keeps its bytes, whatever happens to the
  // name meanwhile (one call).
  virtual Result OpenOrCreate(std::string_view name, NewFile kind) = 0;
  // Reads up to n bytes at the descriptor's position; count is the number read
  // (fewer than n, or 0, at the end of the file).
  virtual Result Read(int fd, void* buffer, size_t n) = 0;
  // Writes n bytes; count is the number stored (fewer than n on a full disk).
  virtual Result Write(int fd, const void* buffer, size_t n) = 0;
  // Sets the descriptor's position to an absolute offset; count is the offset.
  virtual Result Seek(int fd, uint64_t offset) = 0;
  // count is the file's length in bytes.
  virtual Result Size(int fd) = 0;
  virtual Result Close(int fd) = 0;
  // Removes a name (not a directory).
  virtual Result Remove(std::string_view name) = 0;
  // Renames a file; fails with kExists when the new name exists already, so that a
  // rename never replaces a file. Only a regular file is moved (anything else
  // under the old name, a symbolic link included, fails with kAccessDenied and
  // stays, as does a file with other names while a run holds its names, when
  // it was neither the run's source nor its target before the run), and the file moved is the file that was looked at: one that
  // another process put under the old name meanwhile goes back, kAccessDenied.
  // During a run's turn, the file moved is what OpenOf::kMovedHere then finds
  // under the new name.
  virtual Result RenameNoReplace(std::string_view from, std::string_view to) = 0;
  // The characters that end a folder's part of a name on this host: a name's
  // folder is what stands before the last of them. The one call with an
  // answer of the seam's own: the set that the build's host declares
  // (host::kNameSeparators, host/names.h), which a test double may replace.
  virtual std::string_view Separators() { return kNameSeparators; }
  // Whether two names reach one file by the host's rules for names alone,
  // whether or not that file exists (Stat's identity tells the rest, for files
  // that exist under names of different spellings: links, other paths).
  virtual bool SameName(std::string_view a, std::string_view b) = 0;
  // Fills *info from the name (following links, but is_link tells of one); a
  // missing name is not a failure (info->exists is false), a name that cannot be
  // resolved is. A dangling link is a missing name with is_link set.
  virtual Result Stat(std::string_view name, FileInfo* info) = 0;
  // Allocates disk space for the bytes [offset, offset + length) without
  // changing the file's length, so that later writes there cannot find the disk
  // full; kDiskFull when the disk has not that much room. Files that cannot do
  // this (devices, some file systems) fail with another kind (kNotSupported,
  // kNotReady), and their writes simply go through unreserved.
  virtual Result Reserve(int fd, uint64_t offset, uint64_t length) = 0;
  // Sets the file's length (here: to the length it has, which gives back any
  // space reserved beyond its end).
  virtual Result Truncate(int fd, uint64_t length) = 0;

  // Takes the names of a run: the run's turn on them, and the folders of its
  // source, its target and its temp name, held open from now on (before any
  // wait). Until Unlock, every call on a name in one of those folders (the
  // directory part spelled as it was here) looks the name up in the held
  // folder, so that a folder that is renamed or replaced by a link meanwhile
  // redirects nothing. A folder that does not exist is held, and locked, as
  // the nearest folder above it that does: while it is still missing, a call
  // on a name in it finds nothing there (kNotFound); a folder or link that
  // has appeared there since is refused (kAccessDenied).
  //
  // Once the turn is taken, the host notes what each of the three names
  // holds, and from then on a name holds only what the run knows there: the
  // file it met there, or one it made or moved there since. A file found
  // under a name where the run knows of none (none stood there, or the run
  // removed or moved away what did) is another user's: opening, emptying,
  // moving or taking it as a source fails with kAccessDenied, and it stays as
  // it is. The rights of the target file as it stands then are what a file
  // made for the result gets (NewFile::kResult), whatever becomes of that file
  // during the run.
  //
  // Runs whose temp names or targets are one file take turns, whoever starts
  // them: this call waits while another process holds a turn that shares a
  // file name (in a folder, by any spelling of it) or the existing target
  // file (another hard link). In a folder that only its owner may write, the
  // turn is a lock per name in the owner's lock place (for the owner's runs
  // and root's, the only ones that may write there), so runs on other names
  // there go on at once; in a folder that others may write, it is a lock on
  // the folder itself, which every run in that folder takes (they take turns
  // as a whole). The locks are the system's own, taken in
  // one fixed order (so that two runs never wait for each other), and they
  // go when the process ends, however it ends.
  //
  // Fails with kAccessDenied when no lock can be had where one is due (a folder
  // that others may write on a file system without locks; a folder of its
  // owner's alone where no lock place of the owner's can be had, since the
  // folder's own lock is one that any reader could hold; the run must then
  // touch no file), with kInterrupted when a caught signal cuts the wait
  // short, and with kNotFound or kNoFolder only where there is no folder to
  // lock (nothing can be made there). Any other failure (a lock that the
  // system cannot make or wait for) is taken as a turn that cannot be had,
  // as kAccessDenied is. count is the handle for Unlock. Empty names are
  // skipped. A host where no other program can meet the run's names gives
  // the turn at once, holding nothing (not here: its Unlock does nothing).
  virtual Result LockRun(std::string_view source, std::string_view target,
                         std::string_view temp) = 0;
  // One name's turn, as LockRun takes it for a temp name alone.
  Result LockName(std::string_view name) { return LockRun({}, {}, name); }
  // Releases what LockRun took: the turn and the held folders.
  virtual Result Unlock(int64_t lock) = 0;
  // The name of the file that `name` leads to: `name` itself when it is no
  // symbolic link; else every link on the way followed, each relative link
  // taken from the directory of the link that holds it, which yields a name
  // usable from the current directory. A link to a missing file yields the
  // missing file's name. A loop of links, or a name that cannot be looked up,
  // fails (a loop with kLinkLoop); so does a link in a sticky folder that
  // every user may write, when neither the user nor the folder's owner owns
  // it (kAccessDenied), as the system's own rule for such links has it.
  //
  // The name is written into `file` (not terminated); count is its length. A
  // name longer than `file` can take fails with kNameTooLong. A host without
  // links answers kNotSupported (not here: every name is its own file).
  virtual Result ResolveLink(std::string_view name, std::span<char> file) = 0;
};

// The real file services of this host, POSIX or Windows. The first call puts
// /dev/null (NUL on Windows) on any of the standard streams (0, 1, 2) that is
// closed, so that no file opened later takes its number; call it before
// anything else opens a file.
FileSystem& RealFileSystem();

}  // namespace haldup::host
