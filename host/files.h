// The operating system's file services, as plain calls that return values.
//
// This is the only interface through which the programs touch files. Every call
// returns a Result: a count (bytes moved, a descriptor, an offset, a size) and the
// errno it failed with, 0 on success. Nothing above this layer reads errno.
//
// Every call is abstract, so that no implementation can miss one: the real
// files (RealFiles) implement them all, and a test double derives from
// FilesWrapper (host/files_wrapper.h), which passes every call on, and overrides
// only the calls it changes (tests/support/fault_files.h fails chosen ones).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace haldup::host {

struct Result {
  int64_t count = 0;
  int error = 0;  // errno of the failed call, 0 on success
  bool ok() const { return error == 0; }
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
  uint64_t links = 0;       // the file's number of names (hard links), 0 when it does not exist
  uint64_t device = 0;
  uint64_t inode = 0;
};

class Files {
 public:
  virtual ~Files() = default;

  // Opens an existing file for reading and writing; count is the descriptor.
  virtual Result Open(const std::string& name) = 0;
  // Creates a file, or empties an existing one, for reading and writing; count
  // is the descriptor. A new file gets mode 0666 less the umask, with the
  // owner's read and write always kept, so that a run can finish what it makes.
  // Nothing is ever created through a symbolic link: a dangling one fails
  // with EACCES (one that leads to a file opens that file).
  virtual Result Create(const std::string& name) = 0;
  // Opens a file for reading and writing, creating it empty when it does not
  // exist (as Create makes a file: its mode, and never through a link); an
  // existing file keeps its bytes, whatever happens to the name meanwhile (one
  // call). count is the descriptor.
  virtual Result OpenOrCreate(const std::string& name) = 0;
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
  virtual Result Remove(const std::string& name) = 0;
  // Renames a file; fails with EEXIST when the new name exists already, so that a
  // rename never replaces a file.
  virtual Result RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // Whether two names reach one file by the host's rules for names alone,
  // whether or not that file exists (Stat's identity tells the rest, for files
  // that exist under names of different spellings: links, other paths).
  virtual bool SameName(const std::string& a, const std::string& b) = 0;
  // Fills *info from the name (following links, but is_link tells of one); a
  // missing name is not a failure (info->exists is false), a name that cannot be
  // resolved is. A dangling link is a missing name with is_link set.
  virtual Result Stat(const std::string& name, FileInfo* info) = 0;
  // Allocates disk space for the bytes [offset, offset + length) without
  // changing the file's length, so that later writes there cannot find the disk
  // full; ENOSPC when the disk has not that much room. Files that cannot do
  // this (devices, some file systems) fail with another errno (EOPNOTSUPP,
  // ENODEV), and their writes simply go through unreserved.
  virtual Result Reserve(int fd, uint64_t offset, uint64_t length) = 0;
  // Sets the file's length (here: to the length it has, which gives back any
  // space reserved beyond its end).
  virtual Result Truncate(int fd, uint64_t length) = 0;

  // Takes an exclusive lock on a file name, `name` as a path (the name in its
  // directory: every spelling of the same directory is the same lock), waiting
  // while another process holds it; count is the lock's handle for Unlock. The
  // lock is the system's own: it leaves no file beside `name` (nor does it need
  // `name` to exist), and it goes when the process ends, however it ends. A
  // lock that cannot be had without waiting for ever (no room for it, a
  // directory that does not exist) fails with that errno, and the caller goes
  // on unlocked. A wait that a caught signal cuts short fails with EINTR.
  virtual Result LockName(const std::string& name) = 0;
  // Releases a lock that LockName gave.
  virtual Result Unlock(int64_t lock) = 0;
  // The name of the file that `name` leads to: `name` itself when it is no
  // symbolic link; else every link on the way followed, each relative link
  // taken from the directory of the link that holds it, which yields a name
  // usable from the current directory. A link to a missing file yields the
  // missing file's name. A loop of links, or a name that cannot be looked up,
  // fails with that errno.
  virtual Result ResolveLink(const std::string& name, std::string* file) = 0;
};

// The real POSIX file services of this host. The first call puts /dev/null on
// any of the standard streams (0, 1, 2) that is closed, so that no file opened
// later takes its number; call it before anything else opens a file.
Files& RealFiles();

}  // namespace haldup::host
