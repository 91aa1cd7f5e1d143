#include "dos/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace haldup::dos {
namespace {

constexpr uint64_t kUnknownPosition = ~uint64_t{0};

// The kernel copies to and from a page-aligned buffer about twice as fast as to
// one that is not.
constexpr std::align_val_t kBufferAlignment{4096};

struct AlignedDelete {
  void operator()(uint8_t* p) const { ::operator delete[](p, kBufferAlignment); }
};
using AlignedBuffer = std::unique_ptr<uint8_t[], AlignedDelete>;

// Empty when the memory cannot be had.
AlignedBuffer MakeBuffer() {
  return AlignedBuffer(
      static_cast<uint8_t*>(::operator new[](kBufferSize, kBufferAlignment, std::nothrow)));
}

}  // namespace

struct Files::Slot {
  bool open = false;
  int fd = -1;
  uint64_t position = 0;                    // where the next read or write goes
  uint64_t host_position = kUnknownPosition;  // where the host descriptor stands
  AlignedBuffer buffer;                     // made on first use, kept for the slot
  uint64_t start = 0;                       // file offset of buffer[0]
  uint32_t filled = 0;                      // bytes of the buffer in use
  bool dirty = false;                       // the buffer holds writes not yet stored
  bool can_reserve = true;                  // the host has not refused to reserve space
  uint64_t expected_end = 0;                // no write goes past it; 0 when not known
  uint64_t reserved_begin = 0;              // disk space held for [begin, end)
  uint64_t reserved_end = 0;
};

Files::Files(host::Files& host) : host_(host), slots_(new Slot[kHandleTable]) {}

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

DosError Files::Missing(const std::string& name) {
  // DOS tells a missing file from a missing directory on its path.
  size_t slash = name.find_last_of('/');
  std::string parent = slash == std::string::npos ? "." : name.substr(0, std::max<size_t>(slash, 1));
  host::FileInfo info;
  host::Result r = host_.Stat(parent, &info);
  if (r.ok() && info.exists && info.is_directory) return DosError::kFileNotFound;
  return DosError::kPathNotFound;
}

DosError Files::CheckWritableFile(const std::string& name, bool must_exist, bool file_only) {
  host::FileInfo info;
  host::Result r = host_.Stat(name, &info);
  if (!r.ok()) return FromErrno(r.error);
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
    s.open = true;
    s.fd = static_cast<int>(opened.count);
    s.position = 0;
    s.host_position = 0;
    s.start = 0;
    s.filled = 0;
    s.dirty = false;
    s.can_reserve = true;
    s.reserved_begin = s.reserved_end = 0;
    s.expected_end = 0;
    if (!s.buffer && !(s.buffer = MakeBuffer())) throw std::bad_alloc();
    return Opened{h, DosError::kNone};
  }
  host_.Close(static_cast<int>(opened.count));
  return Opened{kNoHandle, DosError::kTooManyOpenFiles};
}


Opened Files::Create(const std::string& name) {
  if (refused_) return Opened{kNoHandle, DosError::kAccessDenied};
  if (!HasFreeSlot()) return Opened{kNoHandle, DosError::kTooManyOpenFiles};
  if (DosError e = CheckWritableFile(name, false); e != DosError::kNone) return Opened{kNoHandle, e};
  host::Result r = host_.Create(name);
  if (!r.ok()) {
    return Opened{kNoHandle, r.error == ENOENT ? DosError::kPathNotFound : FromErrno(r.error)};
  }
  return Adopt(r);
}

Opened Files::Open(const std::string& name) {
  if (refused_) return Opened{kNoHandle, DosError::kAccessDenied};
  if (!HasFreeSlot()) return Opened{kNoHandle, DosError::kTooManyOpenFiles};
  if (DosError e = CheckWritableFile(name, true); e != DosError::kNone) return Opened{kNoHandle, e};
  host::Result r = host_.Open(name);
  if (!r.ok()) return Opened{kNoHandle, r.error == ENOENT ? Missing(name) : FromErrno(r.error)};
  return Adopt(r);
}

Opened Files::OpenOrCreate(const std::string& name) {
  if (refused_) return Opened{kNoHandle, DosError::kAccessDenied};
  if (!HasFreeSlot()) return Opened{kNoHandle, DosError::kTooManyOpenFiles};
  if (DosError e = CheckWritableFile(name, false); e != DosError::kNone) return Opened{kNoHandle, e};
  host::Result r = host_.OpenOrCreate(name);
  if (!r.ok()) {
    return Opened{kNoHandle, r.error == ENOENT ? DosError::kPathNotFound : FromErrno(r.error)};
  }
  return Adopt(r);
}

DosError Files::HostSeek(Slot& s, uint64_t offset) {
  if (s.host_position == offset) return DosError::kNone;
  host::Result r = host_.Seek(s.fd, offset);
  if (!r.ok()) {
    s.host_position = kUnknownPosition;
    return FromErrno(r.error);
  }
  s.host_position = offset;
  return DosError::kNone;
}

WriteBack Files::WriteOut(Slot& s) {
  if (!s.dirty) return WriteBack{};
  uint32_t pending = s.filled;
  s.dirty = false;
  s.filled = 0;
  if (pending == 0) return WriteBack{};
  if (DosError e = HostSeek(s, s.start); e != DosError::kNone) return WriteBack{false, e};
  host::Result r = host_.Write(s.fd, s.buffer.get(), pending);
  if (r.count > 0) s.host_position += static_cast<uint64_t>(r.count);
  if (!r.ok()) s.host_position = kUnknownPosition;
  return WriteBack{r.count == pending, FromErrno(r.error)};
}

WriteBack Files::Flush(Handle h) {
  Slot* s = Find(h);
  if (!s) return WriteBack{false, DosError::kInvalidHandle};
  return WriteOut(*s);
}

WriteBack Files::Commit(Handle h) {
  Slot* s = Find(h);
  if (!s) return WriteBack{false, DosError::kInvalidHandle};
  if (!s->dirty || s->filled == 0) return WriteBack{};
  const uint64_t end = s->start + s->filled;
  if (s->start >= s->reserved_begin && end <= s->reserved_end) return WriteBack{};
  if (s->can_reserve) {
    // Ahead, but never past the length the file will have.
    const uint64_t limit = std::max(end, s->expected_end);
    const uint64_t ahead = std::min(s->start + std::max<uint64_t>(kReserveAhead, s->filled), limit) - s->start;
    host::Result r = host_.Reserve(s->fd, s->start, ahead);
    // A full disk, or a file-size limit, may still leave room for what is
    // pending now.
    const bool no_room = r.error == ENOSPC || r.error == EFBIG;
    if (r.ok() || (no_room && ahead > s->filled && host_.Reserve(s->fd, s->start, s->filled).ok())) {
      s->reserved_begin = s->start;
      s->reserved_end = r.ok() ? s->start + ahead : end;
      return WriteBack{};
    }
    // No room is worth asking again at the next commit; anything else (a
    // device, a file system without the call) will not change.
    if (!no_room) s->can_reserve = false;
  }
  return WriteOut(*s);
}

void Files::ExpectLength(Handle h, uint64_t length) {
  if (Slot* s = Find(h)) s->expected_end = length;
}

bool Files::MakeBuffers(int count) {
  for (Handle h = kFirstHandle; h < kHandleTable && h < kFirstHandle + count; ++h) {
    Slot& s = slots_[h];
    if (!s.buffer && !(s.buffer = MakeBuffer())) return false;
  }
  return true;
}

WriteBack Files::Close(Handle h) {
  Slot* s = Find(h);
  if (!s) return WriteBack{false, DosError::kInvalidHandle};
  WriteBack result = WriteOut(*s);
  if (s->reserved_end > 0) {
    // Give back what was reserved past the end: the length stays as it is.
    host::Result size = host_.Size(s->fd);
    if (size.ok()) host_.Truncate(s->fd, static_cast<uint64_t>(size.count));
  }
  host::Result r = host_.Close(s->fd);
  s->open = false;
  s->fd = -1;
  if (!r.ok() && result.error == DosError::kNone) result.error = FromErrno(r.error);
  return result;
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
  Slot* s = Find(h);
  if (!s) return Transfer{0, DosError::kInvalidHandle};
  if (s->dirty) {
    WriteBack wb = WriteOut(*s);
    if (wb.error != DosError::kNone) return Transfer{0, wb.error};
  }
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  while (done < n) {
    if (s->filled > 0 && s->position >= s->start && s->position < s->start + s->filled) {
      uint32_t at = static_cast<uint32_t>(s->position - s->start);
      uint32_t take = std::min(n - done, s->filled - at);
      std::memcpy(out + done, s->buffer.get() + at, take);
      s->position += take;
      done += take;
      continue;
    }
    uint32_t wanted = n - done;
    if (DosError e = HostSeek(*s, s->position); e != DosError::kNone) return Transfer{done, e};
    if (wanted >= kBufferSize) {
      // Too large for the cache: straight into the caller's buffer.
      host::Result r = host_.Read(s->fd, out + done, wanted);
      uint32_t got = static_cast<uint32_t>(std::max<int64_t>(r.count, 0));
      s->host_position += got;
      s->position += got;
      done += got;
      if (!r.ok()) return Transfer{done, FromErrno(r.error)};
      break;
    }
    host::Result r = host_.Read(s->fd, s->buffer.get(), kBufferSize);
    uint32_t got = static_cast<uint32_t>(std::max<int64_t>(r.count, 0));
    s->host_position += got;
    s->start = s->position;
    s->filled = got;
    if (!r.ok()) {
      s->host_position = kUnknownPosition;
      return Transfer{done, FromErrno(r.error)};
    }
    if (got == 0) break;  // the end of the file
  }
  return Transfer{done, DosError::kNone};
}

Transfer Files::Write(Handle h, const void* buffer, uint32_t n) {
  Slot* s = Find(h);
  if (!s) return Transfer{0, DosError::kInvalidHandle};
  if (!s->dirty) {
    s->filled = 0;  // the read cache would go stale
  } else if (s->position != s->start + s->filled || s->filled + uint64_t{n} > kBufferSize) {
    WriteBack wb = WriteOut(*s);
    if (!wb.ok()) return Transfer{0, wb.error};
  }
  if (n >= kBufferSize) {
    if (DosError e = HostSeek(*s, s->position); e != DosError::kNone) return Transfer{0, e};
    host::Result r = host_.Write(s->fd, buffer, n);
    uint32_t put = static_cast<uint32_t>(std::max<int64_t>(r.count, 0));
    s->host_position += put;
    s->position += put;
    if (!r.ok()) s->host_position = kUnknownPosition;
    return Transfer{put, FromErrno(r.error)};
  }
  if (s->filled == 0) s->start = s->position;
  std::memcpy(s->buffer.get() + s->filled, buffer, n);
  s->filled += n;
  s->dirty = true;
  s->position += n;
  return Transfer{n, DosError::kNone};
}

DosError Files::Seek(Handle h, uint32_t offset) {
  Slot* s = Find(h);
  if (!s) return DosError::kInvalidHandle;
  s->position = offset;
  return DosError::kNone;
}

Length Files::Size(Handle h) {
  Slot* s = Find(h);
  if (!s) return Length{-1, DosError::kInvalidHandle};
  WriteBack wb = WriteOut(*s);
  if (wb.error != DosError::kNone) return Length{-1, wb.error};
  host::Result r = host_.Size(s->fd);
  if (!r.ok()) return Length{-1, FromErrno(r.error)};
  return Length{r.count, DosError::kNone};
}

DosError Files::Delete(const std::string& name) {
  if (refused_) return DosError::kAccessDenied;
  if (DosError e = CheckWritableFile(name, true, true); e != DosError::kNone) return e;
  host::Result r = host_.Remove(name);
  if (!r.ok()) return r.error == ENOENT ? Missing(name) : FromErrno(r.error);
  return DosError::kNone;
}

namespace {

// A read-only file keeps the DOS rules whatever its names: it is neither
// written nor deleted.
bool SharesItsFile(const host::FileInfo& info) {
  return info.is_link ||
         (info.exists && !info.is_directory && !info.is_special && info.writable && info.links > 1);
}

}  // namespace

bool Files::IsLink(const std::string& name) {
  host::FileInfo info;
  return host_.Stat(name, &info).ok() && SharesItsFile(info);
}

DosError Files::DeleteLink(const std::string& name) {
  if (refused_) return DosError::kAccessDenied;
  host::FileInfo info;
  if (host::Result r = host_.Stat(name, &info); !r.ok()) return FromErrno(r.error);
  if (!SharesItsFile(info)) return DosError::kFileNotFound;
  host::Result r = host_.Remove(name);
  return r.ok() ? DosError::kNone : FromErrno(r.error);
}

std::string Files::FileOf(const std::string& name) {
  std::string file;
  if (!host_.ResolveLink(name, &file).ok() || file.empty()) return name;
  return file;
}

NameLock Files::LockRun(const std::string& source, const std::string& target, const std::string& temp) {
  host::Result r = host_.LockRun(source, target, temp);
  if (r.error == EACCES) refused_ = true;
  return NameLock{r.ok() ? r.count : -1, r.error == EINTR};
}

void Files::Unlock(int64_t lock) {
  if (lock >= 0) host_.Unlock(lock);
}

DosError Files::Rename(const std::string& from, const std::string& to) {
  if (refused_) return DosError::kAccessDenied;
  if (DosError e = CheckWritableFile(from, true, true); e != DosError::kNone) return e;
  host::Result r = host_.RenameNoReplace(from, to);
  if (r.ok()) return DosError::kNone;
  // The old name was there a moment ago: a missing name now is the new one's path.
  if (r.error == ENOENT) return DosError::kPathNotFound;
  return FromErrno(r.error);
}

bool Files::SameFile(const std::string& a, const std::string& b) {
  if (host_.SameName(a, b)) return true;
  host::FileInfo ia, ib;
  if (!host_.Stat(a, &ia).ok() || !host_.Stat(b, &ib).ok()) return false;
  return ia.exists && ib.exists && ia.device == ib.device && ia.inode == ib.inode;
}

}  // namespace haldup::dos
