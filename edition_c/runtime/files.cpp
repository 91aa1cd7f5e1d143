#include "edition_c/runtime/files.h"

#include <algorithm>
#include <new>

namespace haldup::c_runtime {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// A name the file services could not take as it stands: a zero byte would end
// it early and name another file.
bool Unusable(std::string_view name) { return name.empty() || name.find('\0') != std::string_view::npos; }

// Bytes that did not reach the file: the device's failure as FromDos maps it,
// a full disk (fewer bytes stored) 61. False when it fails.
bool FailUnlessStored(const dos::WriteBack& wb, At at) {
  if (wb.error != dos::DosError::kNone) {
    Fail(FromDos(wb.error), at);
    return false;
  }
  if (!wb.complete) {
    Fail(kDiskFull, at);
    return false;
  }
  return true;
}

}  // namespace

bool NameField::Hold(const ByteString& name) {
  length_ = 0;
  if (static_cast<size_t>(name.length()) > capacity_) return false;
  name.CopyOut(0, name.length(), bytes_);
  length_ = static_cast<size_t>(name.length());
  return true;
}

bool NameField::Hold(std::string_view text) {
  length_ = 0;
  if (text.size() > capacity_) return false;
  std::copy_n(text.data(), text.size(), bytes_);
  length_ = text.size();
  return true;
}

FileTable::FileTable(dos::Files& files, StringSpace& space, size_t longest_name)
    : files_(files), space_(space), name_bytes_(new (std::nothrow) char[NameBytes(longest_name)]) {
  std::fill_n(slot_of_, kMaxFileNumber + 1, kClosed);
  if (!name_bytes_) return;
  char* bytes = name_bytes_.get();
  for (Record& r : records_) {
    r.name.Attach(bytes, longest_name);
    bytes += longest_name;
  }
  name_.Attach(bytes, longest_name);
  other_name_.Attach(bytes + longest_name, longest_name);
}

FileTable::~FileTable() { CloseAll(); }

bool FileTable::IsOpen(int n) const { return n >= 1 && n <= kMaxFileNumber && slot_of_[n] != kClosed; }

void FileTable::Open(bool held, Real n, Access access, At at, dos::NewFile kind) {
  if (Failed()) return;
  int16_t number = ToInt16(n, at);
  if (Failed()) return;
  if (number < 1 || number > kMaxFileNumber) return Fail(kBadArgument, at);
  if (IsOpen(number)) return Fail(kFileAlreadyOpen, at);
  const std::string_view name = name_.view();
  if (held && Unusable(name)) return Fail(kBadFileName, at);
  space_.ReserveRecord(at);
  if (Failed()) return;
  if (!held) {
    // Longer than the host takes: refused as its file services refuse it.
    space_.ReleaseRecord();
    return Fail(kPathNotFound, at);
  }
  dos::Opened opened;
  if (access == Access::kBinary) {
    opened = files_.OpenOrCreate(name, kind);
  } else {
    opened = files_.Create(name, kind);
  }
  uint64_t size = 0;
  dos::DosError error = opened.error;
  if (error == dos::DosError::kNone && access == Access::kBinary) {
    dos::Length length = files_.Size(opened.handle);
    error = length.error;
    size = static_cast<uint64_t>(std::max<int64_t>(length.length, 0));
    if (error != dos::DosError::kNone) files_.Close(opened.handle);
  }
  if (error != dos::DosError::kNone) {
    space_.ReleaseRecord();
    // Opening creates what is missing, so a name still missing is its path.
    return Fail(error == dos::DosError::kFileNotFound ? kPathNotFound : FromDos(error), at);
  }
  // Each open handle is one of the table's: its slot is free.
  const auto slot = static_cast<uint8_t>(opened.handle - dos::kFirstHandle);
  Record& r = records_[slot];
  r.access = access;
  r.handle = opened.handle;
  r.file = files_.Buffer(opened.handle);
  r.position = 0;
  r.size = size;
  r.name.Hold(name);
  slot_of_[number] = slot;
}

void FileTable::SettleOthers(const Record& r, At at) {
  for (int n = 1; n <= kMaxFileNumber; ++n) {
    if (!IsOpen(n)) continue;
    const Record& other = records_[slot_of_[n]];
    if (&other == &r || !files_.SameFile(other.name.view(), r.name.view())) continue;
    dos::WriteBack wb = other.file->Flush();
    if (!FailUnlessStored(wb, at)) return;
  }
}

void FileTable::BinaryOpen(std::string_view name, Real n, At at, dos::NewFile kind) {
  Open(name_.Hold(name), n, Access::kBinary, at, kind);
}

void FileTable::BinaryOpen(const ByteString& name, Real n, At at, dos::NewFile kind) {
  Open(name_.Hold(name), n, Access::kBinary, at, kind);
}

void FileTable::OutputOpen(std::string_view name, Real n, At at, dos::NewFile kind) {
  Open(name_.Hold(name), n, Access::kOutput, at, kind);
}

void FileTable::OutputOpen(const ByteString& name, Real n, At at, dos::NewFile kind) {
  Open(name_.Hold(name), n, Access::kOutput, at, kind);
}

FileTable::Record* FileTable::Find(Real n, std::optional<Access> access, At at) {
  if (Failed()) return nullptr;
  int16_t number = ToInt16(n, at);
  if (Failed()) return nullptr;
  if (number < 1 || number > kMaxFileNumber) {
    Fail(kBadFileMode, at);
    return nullptr;
  }
  if (!IsOpen(number)) {
    Fail(kBadFileMode, at);
    return nullptr;
  }
  Record& r = records_[slot_of_[number]];
  if (access && r.access != *access) {
    Fail(kBadFileMode, at);
    return nullptr;
  }
  return &r;
}

ByteString FileTable::ByteRead(Real n, Real k, At at) {
  Record* found = Find(n, Access::kBinary, at);
  if (found == nullptr) return ByteString();
  Record& r = *found;
  int16_t count = ToInt16(k, at);
  if (Failed()) return ByteString();
  if (count < 0) {
    Fail(kBadArgument, at);
    return ByteString();
  }
  // Only what the file holds from the position on takes room in the space.
  uint64_t left = r.size > r.position ? r.size - r.position : 0;
  if (static_cast<uint64_t>(count) > left) {
    // Near the end the recorded size decides how much is read: make sure it
    // is the file's own, should the file have grown under another number.
    SettleOthers(r, at);
    if (Failed()) return ByteString();
    dos::Length length = r.file->Size();
    if (length.error != dos::DosError::kNone) {
      Fail(FromDos(length.error), at);
      return ByteString();
    }
    r.size = static_cast<uint64_t>(std::max<int64_t>(length.length, 0));
    left = r.size > r.position ? r.size - r.position : 0;
  }
  auto wanted = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(count), left));
  ByteString s = space_.Allocate(wanted, at);
  if (wanted == 0 || Failed()) return ByteString();
  // Straight from the file's buffer into the string, a piece of the buffer at
  // a time: what one read of the whole string from the buffer would do.
  r.file->Seek(r.position);
  int32_t got = 0;
  while (got < wanted) {
    const dos::BufferedFile::Bytes bytes = r.file->ReadAhead();
    if (bytes.error != dos::DosError::kNone) {
      Fail(FromDos(bytes.error), at);
      return ByteString();
    }
    if (bytes.size == 0) break;  // the end of the file
    const auto take = static_cast<int32_t>(std::min<uint32_t>(bytes.size, static_cast<uint32_t>(wanted - got)));
    s.CopyIn(got, bytes.at, take);
    r.file->Consumed(static_cast<uint32_t>(take));
    got += take;
  }
  r.position += static_cast<uint32_t>(got);
  if (got < wanted) space_.Shrink(s, got);
  return s;
}

bool FileTable::Put(Record& r, const ByteString& s, At at) {
  // Straight from the string into the file's buffer, at most a buffer's worth
  // at a time: what one write of the string into the buffer would do.
  int32_t put = 0;
  while (put < s.length()) {
    const auto piece = static_cast<uint32_t>(std::min<int32_t>(s.length() - put, dos::BufferedFile::kSize));
    const dos::BufferedFile::Space room = r.file->Room(piece);
    if (!room.written_out.ok()) {
      Fail(room.written_out.error != dos::DosError::kNone ? FromDos(room.written_out.error) : kDiskFull, at);
      return false;
    }
    s.CopyOut(put, static_cast<int32_t>(piece), room.at);
    r.file->Wrote(piece);
    put += static_cast<int32_t>(piece);
  }
  return true;
}

bool FileTable::Put(Record& r, std::string_view s, At at) {
  if (s.empty()) return true;
  const dos::Transfer t = r.file->Write(s.data(), static_cast<uint32_t>(s.size()));
  if (t.error != dos::DosError::kNone) {
    Fail(FromDos(t.error), at);
    return false;
  }
  if (t.count < s.size()) {
    Fail(kDiskFull, at);
    return false;
  }
  return true;
}

void FileTable::Committed(Record& r, uint32_t count, At at) {
  // Every write is committed now: it reaches the file, or the disk space it
  // needs is reserved, so that a full disk fails this write. A reserved write
  // reaches the file at the close (or at a later write once the buffer is
  // full), which reports a device that fails then.
  dos::WriteBack wb = r.file->Commit();
  if (!FailUnlessStored(wb, at)) return;
  r.position += count;
  r.size = std::max<uint64_t>(r.size, r.position);
}

void FileTable::ByteWrite(Real n, const ByteString& s, At at) {
  Record* r = Find(n, Access::kBinary, at);
  if (r == nullptr) return;
  r->file->Seek(r->position);
  if (Put(*r, s, at)) Committed(*r, static_cast<uint32_t>(s.length()), at);
}

void FileTable::ByteWrite(Real n, std::string_view s, At at) {
  Record* r = Find(n, Access::kBinary, at);
  if (r == nullptr) return;
  r->file->Seek(r->position);
  if (Put(*r, s, at)) Committed(*r, static_cast<uint32_t>(s.size()), at);
}

void FileTable::LineWrite(Real n, const ByteString& s, At at) {
  Record* r = Find(n, Access::kOutput, at);
  if (r == nullptr) return;
  r->file->Seek(r->position);
  if (Put(*r, s, at) && Put(*r, kLineEnd, at)) Committed(*r, static_cast<uint32_t>(s.length() + kLineEnd.size()), at);
}

void FileTable::LineWrite(Real n, std::string_view s, At at) {
  Record* r = Find(n, Access::kOutput, at);
  if (r == nullptr) return;
  r->file->Seek(r->position);
  if (Put(*r, s, at) && Put(*r, kLineEnd, at)) Committed(*r, static_cast<uint32_t>(s.size() + kLineEnd.size()), at);
}

void FileTable::PositionSet(Real n, Real x, At at) {
  Record* r = Find(n, Access::kBinary, at);
  if (r == nullptr) return;
  const int32_t offset = ToInt32(x, at);
  if (Failed()) return;
  // DOS takes the offset as an unsigned 32-bit value.
  r->position = static_cast<uint32_t>(offset);
}

Real FileTable::FileLength(Real n, At at) {
  Record* found = Find(n, std::nullopt, at);
  if (found == nullptr) return 0;
  Record& r = *found;
  SettleOthers(r, at);
  if (Failed()) return 0;
  dos::Length length = r.file->Size();
  if (length.error != dos::DosError::kNone) {
    Fail(FromDos(length.error), at);
    return 0;
  }
  r.size = static_cast<uint64_t>(std::max<int64_t>(length.length, 0));
  return static_cast<Real>(r.size);
}

void FileTable::ExpectLength(int n, uint64_t bytes) {
  if (!Failed() && IsOpen(n)) records_[slot_of_[n]].file->ExpectLength(bytes);
}

dos::WriteBack FileTable::CloseRecord(int n) {
  Record& r = records_[slot_of_[n]];
  dos::WriteBack wb = files_.Close(r.handle);
  r.handle = dos::kNoHandle;
  r.file = nullptr;
  slot_of_[n] = kClosed;
  space_.ReleaseRecord();
  return wb;
}

void FileTable::Close(Real n, At at) {
  if (Failed()) return;
  int16_t number = ToInt16(n, at);
  if (Failed() || !IsOpen(number)) return;
  FailUnlessStored(CloseRecord(number), at);
}

void FileTable::CloseAll() {
  for (int n = 1; n <= kMaxFileNumber; ++n) {
    if (IsOpen(n)) CloseRecord(n);
  }
}

void FileTable::Delete(const ByteString& name, At at) {
  if (Failed()) return;
  if (!name_.Hold(name)) return Fail(kPathNotFound, at);  // longer than the host takes
  Delete(name_.view(), at);
}

void FileTable::Delete(std::string_view name, At at) {
  if (Failed()) return;
  if (name.empty()) return Fail(kBadArgument, at);
  if (Unusable(name)) return Fail(kBadFileName, at);
  if (dos::DosError e = files_.Delete(name); e != dos::DosError::kNone) Fail(FromDos(e), at);
}

void FileTable::DeleteLink(const ByteString& name, At at) {
  if (Failed()) return;
  if (!name_.Hold(name)) return Fail(kPathNotFound, at);
  if (dos::DosError e = files_.DeleteLink(name_.view()); e != dos::DosError::kNone) Fail(FromDos(e), at);
}

void FileTable::Rename(const ByteString& old_name, const ByteString& new_name, At at) {
  if (Failed()) return;
  // Names over 127 bytes are refused before a field is needed.
  for (const ByteString* name : {&old_name, &new_name}) {
    if (static_cast<size_t>(name->length()) > kMaxRenameName) return Fail(kBadFileName, at);
  }
  if (!name_.Hold(old_name) || !other_name_.Hold(new_name)) return Fail(kPathNotFound, at);
  Rename(name_.view(), other_name_.view(), at);
}

void FileTable::Rename(std::string_view old_name, std::string_view new_name, At at) {
  if (Failed()) return;
  for (std::string_view name : {old_name, new_name}) {
    if (Unusable(name) || name.size() > kMaxRenameName) return Fail(kBadFileName, at);
  }
  dos::DosError e = files_.Rename(old_name, new_name);
  if (e != dos::DosError::kNone) Fail(FromDos(e), at);
}

}  // namespace haldup::c_runtime
