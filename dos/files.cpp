#include "dos/files.h"

#include <algorithm>

namespace haldup::dos {

Files::Files(host::FileSystem& host)
    : host_(host), slots_(MakeSlots(host, std::make_index_sequence<kHandleTable>())) {}

Files::~Files() { CloseAll(); }

Files::Slot* Files::Find(Handle h) {
  if (h < kFirstHandle || h >= kHandleTable || !slots_[h].open) return nullptr;
  return &slots_[h];
}

bool Files::HasFreeSlot() const {
  for (Handle h = kFirstHandle; h < kHandleTable; ++h) {
    if (!slots_[h].open) return true;
  }
  return false;
}

namespace {

// The folder that holds `name`, by the host's separators: what stands before
// the last one, "." when there is none. A root keeps its separator: the one
// that starts the name (`/x`, `\x`), or follows a drive (`A:\x`).
std::string_view FolderOf(std::string_view name, std::string_view separators) {
  const size_t last = name.find_last_of(separators);
  if (last == std::string_view::npos) return ".";
  const bool root = last == 0 || name[last - 1] == ':';
  return name.substr(0, root ? last + 1 : last);
}

}  // namespace

DosError Files::Missing(std::string_view name) {
  // DOS tells a missing file from a missing directory on its path.
  std::string_view parent = FolderOf(name, host_.Separators());
  host::FileInfo info;
  host::Result r = host_.Stat(parent, &info);
  if (r.ok() && info.exists && info.is_directory) return DosError::kFileNotFound;
  return DosError::kPathNotFound;
}

DosError Files::CheckWritableFile(std::string_view name, bool must_exist, bool file_only) {
  host::FileInfo info;
  host::Result r = host_.Stat(name, &info);
  if (!r.ok()) return FromFailure(r.error);
  if (!info.exists) return must_exist ? Missing(name) : DosError::kNone;
  // The read-only attribute binds every user, so it is tested here rather than
  // left to the host's permission check, which root passes.
  if (info.is_directory || !info.writable) return DosError::kAccessDenied;
  // A pipe has neither a length nor positions, and a run that holds both of its
  // ends would wait for ever once it is full: it is no file to open either.
  // Nor is a disk: every open is for writing, and a write there lands on the
  // device itself.
  if (info.is_pipe || info.is_block_device) return DosError::kAccessDenied;
  // A device node or a FIFO is no DOS file: moving or removing its name would
  // take it away from everyone else on the host (a run never moves /dev/null).
  if (file_only && info.is_special) return DosError::kAccessDenied;
  return DosError::kNone;
}

Opened Files::Adopt(host::Result opened) {
  for (Handle h = kFirstHandle; h < kHandleTable; ++h) {
    Slot& s = slots_[h];
    if (s.open) continue;
    // DOS's answer when the memory for the file's buffer cannot be had (a run
    // makes its buffers before it opens a file, and never meets this).
    if (!s.file.MakeBuffer()) {
      host_.Close(static_cast<int>(opened.count));
      return Opened{kNoHandle, DosError::kInsufficientMemory};
    }
    s.open = true;
    s.file.Attach(static_cast<int>(opened.count));
    return Opened{h, DosError::kNone};
  }
  host_.Close(static_cast<int>(opened.count));
  return Opened{kNoHandle, DosError::kTooManyOpenFiles};
}


Opened Files::Create(std::string_view name, NewFile kind) {
  if (refused_) return Opened{kNoHandle, DosError::kAccessDenied};
  if (!HasFreeSlot()) return Opened{kNoHandle, DosError::kTooManyOpenFiles};
  if (DosError e = CheckWritableFile(name, false); e != DosError::kNone) return Opened{kNoHandle, e};
  host::Result r = host_.Create(name, kind);
  if (!r.ok()) {
    return Opened{kNoHandle, r.error == host::Failure::kNotFound ? DosError::kPathNotFound : FromFailure(r.error)};
  }
  return Adopt(r);
}

Opened Files::Open(std::string_view name, OpenOf of) {
  if (refused_) return Opened{kNoHandle, DosError::kAccessDenied};
  if (!HasFreeSlot()) return Opened{kNoHandle, DosError::kTooManyOpenFiles};
  if (DosError e = CheckWritableFile(name, true); e != DosError::kNone) return Opened{kNoHandle, e};
  host::Result r = host_.Open(name, of);
  if (!r.ok()) return Opened{kNoHandle, r.error == host::Failure::kNotFound ? Missing(name) : FromFailure(r.error)};
  return Adopt(r);
}

Opened Files::OpenOrCreate(std::string_view name, NewFile kind) {
  if (refused_) return Opened{kNoHandle, DosError::kAccessDenied};
  if (!HasFreeSlot()) return Opened{kNoHandle, DosError::kTooManyOpenFiles};
  if (DosError e = CheckWritableFile(name, false); e != DosError::kNone) return Opened{kNoHandle, e};
  host::Result r = host_.OpenOrCreate(name, kind);
  if (!r.ok()) {
    return Opened{kNoHandle, r.error == host::Failure::kNotFound ? DosError::kPathNotFound : FromFailure(r.error)};
  }
  return Adopt(r);
}

BufferedFile* Files::Buffer(Handle h) {
  Slot* s = Find(h);
  return s ? &s->file : nullptr;
}

WriteBack Files::Flush(Handle h) {
  BufferedFile* f = Buffer(h);
  return f ? f->Flush() : WriteBack{false, DosError::kInvalidHandle};
}

WriteBack Files::Commit(Handle h) {
  BufferedFile* f = Buffer(h);
  return f ? f->Commit() : WriteBack{false, DosError::kInvalidHandle};
}

void Files::ExpectLength(Handle h, uint64_t length) {
  if (BufferedFile* f = Buffer(h)) f->ExpectLength(length);
}

bool Files::MakeBuffers(int count) {
  for (Handle h = kFirstHandle; h < kHandleTable && h < kFirstHandle + count; ++h) {
    if (!slots_[h].file.MakeBuffer()) return false;
  }
  return true;
}

WriteBack Files::Close(Handle h) {
  Slot* s = Find(h);
  if (!s) return WriteBack{false, DosError::kInvalidHandle};
  s->open = false;
  return s->file.Close();
}

WriteBack Files::CloseAll() {
  WriteBack all;
  for (Handle h = kFirstHandle; h < kHandleTable; ++h) {
    if (!slots_[h].open) continue;
    WriteBack one = Close(h);
    if (!one.complete) all.complete = false;
    if (one.error != DosError::kNone && all.error == DosError::kNone) all.error = one.error;
  }
  return all;
}

Transfer Files::Read(Handle h, void* buffer, uint32_t n) {
  BufferedFile* f = Buffer(h);
  return f ? f->Read(buffer, n) : Transfer{0, DosError::kInvalidHandle};
}

Transfer Files::Write(Handle h, const void* buffer, uint32_t n) {
  BufferedFile* f = Buffer(h);
  return f ? f->Write(buffer, n) : Transfer{0, DosError::kInvalidHandle};
}

DosError Files::Seek(Handle h, uint32_t offset) {
  BufferedFile* f = Buffer(h);
  if (!f) return DosError::kInvalidHandle;
  f->Seek(offset);
  return DosError::kNone;
}

Length Files::Size(Handle h) {
  BufferedFile* f = Buffer(h);
  return f ? f->Size() : Length{-1, DosError::kInvalidHandle};
}

DosError Files::Delete(std::string_view name) {
  if (refused_) return DosError::kAccessDenied;
  if (DosError e = CheckWritableFile(name, true, true); e != DosError::kNone) return e;
  host::Result r = host_.Remove(name);
  if (!r.ok()) return r.error == host::Failure::kNotFound ? Missing(name) : FromFailure(r.error);
  return DosError::kNone;
}

namespace {

// A read-only file keeps the DOS rules whatever its names: it is neither
// written nor deleted.
// A host whose files have one name each tells no identity (host/files.h):
// such a name is no link.
bool SharesItsFile(const host::FileInfo& info) {
  return info.is_link || (info.exists && !info.is_directory && !info.is_special && info.writable &&
                          info.has_identity && info.links > 1);
}

}  // namespace

bool Files::IsLink(std::string_view name) {
  host::FileInfo info;
  return host_.Stat(name, &info).ok() && SharesItsFile(info);
}

DosError Files::DeleteLink(std::string_view name) {
  if (refused_) return DosError::kAccessDenied;
  host::FileInfo info;
  if (host::Result r = host_.Stat(name, &info); !r.ok()) return FromFailure(r.error);
  if (!SharesItsFile(info)) return DosError::kFileNotFound;
  host::Result r = host_.Remove(name);
  return r.ok() ? DosError::kNone : FromFailure(r.error);
}

std::string_view Files::FileOf(std::string_view name, std::span<char> file) {
  const host::Result r = host_.ResolveLink(name, file);
  if (!r.ok() || r.count == 0) return name;
  return std::string_view(file.data(), static_cast<size_t>(r.count));
}

NameLock Files::LockRun(std::string_view source, std::string_view target, std::string_view temp) {
  host::Result r = host_.LockRun(source, target, temp);
  switch (r.error) {
    case host::Failure::kNone:
    case host::Failure::kInterrupted:  // the wait is the caller's to take up again
    // No folder to lock: nothing can be made there, so no file of the run can
    // be written without the turn either.
    case host::Failure::kNotFound:
    case host::Failure::kNoFolder:
      break;
    default:
      // Any other failure is a turn that cannot be had, never a turn not due.
      refused_ = true;
      break;
  }
  return NameLock{r.ok() ? r.count : -1, r.error == host::Failure::kInterrupted};
}

void Files::Unlock(int64_t lock) {
  if (lock >= 0) host_.Unlock(lock);
}

DosError Files::Rename(std::string_view from, std::string_view to) {
  if (refused_) return DosError::kAccessDenied;
  if (DosError e = CheckWritableFile(from, true, true); e != DosError::kNone) return e;
  host::Result r = host_.RenameNoReplace(from, to);
  if (r.ok()) return DosError::kNone;
  // The old name was there a moment ago: a missing name now is the new one's path.
  if (r.error == host::Failure::kNotFound) return DosError::kPathNotFound;
  return FromFailure(r.error);
}

bool Files::SameFile(std::string_view a, std::string_view b) {
  if (host_.SameName(a, b)) return true;
  // Where the host tells no identity, its names alone tell its files apart.
  host::FileInfo ia, ib;
  if (!host_.Stat(a, &ia).ok() || !host_.Stat(b, &ib).ok()) return false;
  return ia.exists && ib.exists && ia.has_identity && ib.has_identity && ia.device == ib.device &&
         ia.inode == ib.inode;
}

}  // namespace haldup::dos
