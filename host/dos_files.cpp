// The seam's files on DOS, through INT 21h by handle (dos_runtime/dos_calls.h).
//
// Every file is opened for reading and writing, as the seam opens it; DOS
// itself refuses a read-only file, a directory and a read-only disk's file
// then (access denied, or the device error that the critical-error handler
// failed). DOS has no permissions (every kind of new file is a file of the
// normal attribute), no links (a name leads to itself), one program at a
// time (a run's turn is always had at once) and no way to set disk space
// aside (Reserve answers kNotSupported: writes go through unreserved).
// Truncate only shortens a file, or keeps its length.
// Names are DOS's: either separator, any case; two names are one file when
// DOS resolves them to one full name (TRUENAME).
#include <span>
#include <string_view>

#include "dos_runtime/dos_calls.h"
#include "host/dos_errors.h"
#include "host/files.h"
#include "host/hash.h"

namespace haldup::host {
namespace {

namespace rt = dos_runtime;

Result FromDos(rt::DosResult r) {
  if (!r.ok()) return {0, FailureFromDos(r.error)};
  return {static_cast<int64_t>(r.value), Failure::kNone};
}

constexpr Result kBadHandle{0, Failure::kBadHandle};
// DOS's "access denied", for a name that is no file.
constexpr uint16_t kDeviceEntry = 5;
constexpr Result kDone{0, Failure::kNone};

bool ToHandle(int fd, uint16_t* handle) {
  if (fd < 0 || fd > 0xFFFF) return false;
  *handle = static_cast<uint16_t>(fd);
  return true;
}

// A name's full name as DOS resolves it, or false when DOS cannot.
bool FullName(std::string_view name, char (&out)[rt::kTrueNameBytes], size_t* size) {
  rt::DosResult r = rt::TrueName(name, out);
  if (!r.ok()) return false;
  *size = r.value;
  return true;
}

// Upper case and one separator, as DOS compares names it cannot resolve.
char Folded(char c) {
  if (c == '/') return '\\';
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c;
}

bool FoldedEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Folded(a[i]) != Folded(b[i])) return false;
  }
  return true;
}

// Whether a DOS error is a device error that the critical-error handler
// failed: the device's answer, not the name's.
bool IsDeviceError(uint16_t code) {
  return code >= rt::kDeviceErrorBase && code <= rt::kDeviceErrorBase + rt::kLastDeviceError;
}

// INT 21h 4400h: whether the handle is a character device (DX bit 7).
bool IsDevice(uint16_t handle) {
  const dos_runtime::DosResult info = dos_runtime::DeviceInfo(handle);
  return info.ok() && (info.value & 0x80) != 0;
}

// A name's attributes (INT 21h 43h). Some DOSes answer "file not found" there
// for a name whose folder is missing, where an open tells the missing
// folder (path not found): a name not found is asked again by an open. A
// name that opens without a directory entry is a device, access denied.
rt::DosResult Entry(std::string_view name) {
  rt::DosResult attributes = rt::GetAttributes(name);
  if (attributes.ok() || attributes.error != rt::kFileNotFound) return attributes;
  rt::DosResult opened = rt::Open(name, rt::Access::kRead);
  if (!opened.ok()) return {0, opened.error};
  rt::Close(static_cast<uint16_t>(opened.value));
  return {0, kDeviceEntry};
}

// Some DOSes answer "not found" for a directory where a file is to be made:
// the seam's answer is access denied. A device that fails the look fails the
// create. Success where a file may be made under the name.
Result RefuseFolder(std::string_view name) {
  rt::DosResult attributes = rt::GetAttributes(name);
  if (IsDeviceError(attributes.error)) return FromDos(attributes);
  if (attributes.ok() && (attributes.value & rt::kDirectory)) return {0, Failure::kAccessDenied};
  return {0, Failure::kNone};
}

class DosFileSystem final : public FileSystem {
 public:
  Result Open(std::string_view name, OpenOf) override {
    // One program at a time: the file under the name is the one the run
    // moved there, whatever OpenOf asks.
    return FromDos(rt::Open(name, rt::Access::kReadWrite));
  }

  Result Create(std::string_view name, NewFile) override {
    if (const Result folder = RefuseFolder(name); !folder.ok()) return folder;
    return FromDos(rt::Create(name, 0));
  }

  // The open, and where it finds no file, a create that makes a new file
  // only: a file that another program (on a disk that machines share) made
  // under the name between the two calls is opened, never emptied. DOS
  // before 3.0 has no such create: there the plain one.
  Result OpenOrCreate(std::string_view name, NewFile) override {
    Result opened = Open(name, OpenOf::kAnyFile);
    if (opened.error != Failure::kNotFound) return opened;
    if (const Result folder = RefuseFolder(name); !folder.ok()) return folder;
    rt::DosResult made = rt::CreateNew(name, 0);
    if (made.error == rt::kInvalidFunction) made = rt::Create(name, 0);
    if (made.error == rt::kFileExists) return Open(name, OpenOf::kAnyFile);
    return FromDos(made);
  }

  Result Read(int fd, void* buffer, size_t n) override {
    uint16_t handle;
    if (!ToHandle(fd, &handle)) return kBadHandle;
    return FromDos(rt::Read(handle, buffer, n));
  }

  Result Write(int fd, const void* buffer, size_t n) override {
    uint16_t handle;
    if (!ToHandle(fd, &handle)) return kBadHandle;
    if (n == 0) return kDone;  // DOS would end the file here
    rt::DosResult r = rt::Write(handle, buffer, n);
    // Bytes stored before a failure are a short count, as a full disk's.
    if (!r.ok() && r.value > 0) return {static_cast<int64_t>(r.value), Failure::kNone};
    return FromDos(r);
  }

  Result Seek(int fd, uint64_t offset) override {
    uint16_t handle;
    if (!ToHandle(fd, &handle)) return kBadHandle;
    if (offset > 0xFFFFFFFFu) return {0, Failure::kInvalid};
    return FromDos(rt::Seek(handle, static_cast<uint32_t>(offset), rt::Origin::kStart));
  }

  Result Size(int fd) override {
    uint16_t handle;
    if (!ToHandle(fd, &handle)) return kBadHandle;
    // DOS tells the length by a seek to the end; the position goes back.
    rt::DosResult here = rt::Seek(handle, 0, rt::Origin::kCurrent);
    if (!here.ok()) return FromDos(here);
    rt::DosResult end = rt::Seek(handle, 0, rt::Origin::kEnd);
    rt::DosResult back = rt::Seek(handle, here.value, rt::Origin::kStart);
    if (!end.ok()) return FromDos(end);
    if (!back.ok()) return FromDos(back);
    return FromDos(end);
  }

  Result Close(int fd) override {
    uint16_t handle;
    if (!ToHandle(fd, &handle)) return kBadHandle;
    return FromDos(rt::Close(handle));
  }

  Result Remove(std::string_view name) override {
    // The name's entry first: a missing folder on the way is told from a
    // missing file (some DOSes answer "not found" for both at delete).
    rt::DosResult attributes = Entry(name);
    if (!attributes.ok()) return FromDos(attributes);
    if (attributes.value & rt::kDirectory) return {0, Failure::kAccessDenied};
    return FromDos(rt::Delete(name));
  }

  Result RenameNoReplace(std::string_view from, std::string_view to) override {
    rt::DosResult source = Entry(from);
    if (!source.ok()) return FromDos(source);
    if (source.value & rt::kDirectory) return {0, Failure::kAccessDenied};
    // DOS never replaces a file; the seam names the refusal. A device that
    // fails the look fails the rename.
    rt::DosResult target = rt::GetAttributes(to);
    if (IsDeviceError(target.error)) return FromDos(target);
    if (target.ok()) return {0, Failure::kExists};
    return FromDos(rt::Rename(from, to));
  }

  bool SameName(std::string_view a, std::string_view b) override {
    char full_a[rt::kTrueNameBytes], full_b[rt::kTrueNameBytes];
    size_t size_a, size_b;
    if (FullName(a, full_a, &size_a) && FullName(b, full_b, &size_b)) {
      return std::string_view(full_a, size_a) == std::string_view(full_b, size_b);
    }
    return FoldedEqual(a, b);
  }

  Result Stat(std::string_view name, FileInfo* info) override {
    *info = FileInfo();
    rt::DosResult attributes = rt::GetAttributes(name);
    if (!attributes.ok()) {
      // A missing name is no failure. A device (NUL, CON, ...) has no
      // directory entry, yet opens. A missing folder on the way is a name
      // that cannot be resolved (kNoFolder), as DOS tells it, since the
      // layer above cannot: it knows '/' alone as a separator, and would
      // take the folder of `sub\x.bmp` for the current one. (Some DOSes
      // answer "file not found" at 43h for such a name: the open tells.)
      Failure kind = FailureFromDos(attributes.error);
      if (kind != Failure::kNotFound && kind != Failure::kNoFolder) return {0, kind};
      // A device that fails this open fails the look at the name: the name
      // is not known to be missing.
      rt::DosResult opened = rt::Open(name, rt::Access::kRead);
      if (opened.ok()) {
        info->is_special = IsDevice(static_cast<uint16_t>(opened.value));
        info->exists = info->writable = info->is_special;
        info->links = info->exists ? 1 : 0;
        rt::Close(static_cast<uint16_t>(opened.value));
      } else if (FailureFromDos(opened.error) == Failure::kNoFolder || IsDeviceError(opened.error)) {
        return {0, FailureFromDos(opened.error)};
      }
      return kDone;
    }
    info->exists = true;
    info->is_directory = (attributes.value & rt::kDirectory) != 0;
    info->writable = (attributes.value & rt::kReadOnly) == 0;
    info->links = 1;
    if (!info->is_directory) {
      // A file that DOS refuses to open is a plain file all the same; a
      // device that fails the open fails the look.
      rt::DosResult opened = rt::Open(name, rt::Access::kRead);
      if (opened.ok()) {
        info->is_special = IsDevice(static_cast<uint16_t>(opened.value));
        rt::Close(static_cast<uint16_t>(opened.value));
      } else if (IsDeviceError(opened.error)) {
        *info = FileInfo();
        return {0, FailureFromDos(opened.error)};
      }
    }
    // A file's identity is its full name: its drive, and its path on it.
    char full[rt::kTrueNameBytes];
    size_t size;
    if (FullName(name, full, &size)) {
      info->device = static_cast<unsigned char>(Folded(full[0]));
      info->inode = Hash(kHashStart, full, size);
    }
    return kDone;
  }

  Result Reserve(int, uint64_t, uint64_t) override { return {0, Failure::kNotSupported}; }

  Result Truncate(int fd, uint64_t length) override {
    uint16_t handle;
    if (!ToHandle(fd, &handle)) return kBadHandle;
    // A write of no bytes ends the file at the position; the position goes
    // back to where it was. Past the end, DOS would lengthen the file with
    // whatever the disk held there: a length beyond the file's is refused.
    rt::DosResult here = rt::Seek(handle, 0, rt::Origin::kCurrent);
    if (!here.ok()) return FromDos(here);
    Result size = Size(fd);
    if (!size.ok()) return size;
    if (length > static_cast<uint64_t>(size.count)) return {0, Failure::kInvalid};
    rt::DosResult at = rt::Seek(handle, static_cast<uint32_t>(length), rt::Origin::kStart);
    if (!at.ok()) return FromDos(at);
    rt::DosResult cut = rt::Truncate(handle);
    rt::DosResult back = rt::Seek(handle, here.value, rt::Origin::kStart);
    if (!cut.ok()) return FromDos(cut);
    if (!back.ok()) return FromDos(back);
    return kDone;
  }

  // DOS runs one program at a time: no other run can share a name.
  Result LockRun(std::string_view, std::string_view, std::string_view) override { return {1, Failure::kNone}; }
  Result Unlock(int64_t) override { return kDone; }

  Result ResolveLink(std::string_view name, std::span<char> file) override {
    if (name.size() > file.size()) return {0, Failure::kNameTooLong};
    for (size_t i = 0; i < name.size(); ++i) file[i] = name[i];
    return {static_cast<int64_t>(name.size()), Failure::kNone};
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static DosFileSystem files;
  return files;
}

}  // namespace haldup::host
