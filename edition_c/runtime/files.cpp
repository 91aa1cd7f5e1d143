#include "edition_c/runtime/files.h"

#include <algorithm>
#include <utility>

namespace haldup::c_runtime {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// A name the file services could not take as it stands: a zero byte would end
// it early and name another file.
bool Unusable(std::string_view name) { return name.empty() || name.find('\0') != std::string_view::npos; }

// Bytes that did not reach the file: the device's failure as FromDos maps it,
// a full disk (fewer bytes stored) 61. False when it fails.
// The name as a text of the program's own (until the names go to the file
// services as views).
std::string TextOf(const ByteString& name) {
  std::string text(static_cast<size_t>(name.length()), '\0');
  name.CopyOut(0, name.length(), text.data());
  return text;
}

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

FileTable::FileTable(dos::Files& files, StringSpace& space) : files_(files), space_(space) {}

FileTable::~FileTable() { CloseAll(); }

bool FileTable::IsOpen(int n) const { return n >= 1 && n <= kMaxFileNumber && records_[n].open; }

void FileTable::Open(std::string_view name, Real n, Access access, At at, dos::NewFile kind) {
  if (Failed()) return;
  int16_t number = ToInt16(n, at);
  if (Failed()) return;
  if (number < 1 || number > kMaxFileNumber) return Fail(kBadArgument, at);
  Record& r = records_[number];
  if (r.open) return Fail(kFileAlreadyOpen, at);
  if (Unusable(name)) return Fail(kBadFileName, at);
  // The name may be a string of the space, which making room for the record
  // can move: it is taken first.
  std::string path(name);
  space_.ReserveRecord(at);
  if (Failed()) return;
  dos::Opened opened;
  if (access == Access::kBinary) {
    opened = files_.OpenOrCreate(path, kind);
  } else {
    opened = files_.Create(path, kind);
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
  r = Record{true, access, opened.handle, files_.Buffer(opened.handle), 0, size, std::move(path)};
}

void FileTable::SettleOthers(const Record& r, At at) {
  for (const Record& other : records_) {
    if (!other.open || &other == &r || !files_.SameFile(other.name, r.name)) continue;
    dos::WriteBack wb = other.file->Flush();
    if (!FailUnlessStored(wb, at)) return;
  }
}

void FileTable::BinaryOpen(std::string_view name, Real n, At at, dos::NewFile kind) {
  Open(name, n, Access::kBinary, at, kind);
}

void FileTable::BinaryOpen(const ByteString& name, Real n, At at, dos::NewFile kind) {
  Open(TextOf(name), n, Access::kBinary, at, kind);
}

void FileTable::OutputOpen(std::string_view name, Real n, At at, dos::NewFile kind) {
  Open(name, n, Access::kOutput, at, kind);
}

void FileTable::OutputOpen(const ByteString& name, Real n, At at, dos::NewFile kind) {
  Open(TextOf(name), n, Access::kOutput, at, kind);
}

FileTable::Record* FileTable::Find(Real n, std::optional<Access> access, At at) {
  if (Failed()) return nullptr;
  int16_t number = ToInt16(n, at);
  if (Failed()) return nullptr;
  if (number < 1 || number > kMaxFileNumber) {
    Fail(kBadFileMode, at);
    return nullptr;
  }
  Record& r = records_[number];
  if (!r.open || (access && r.access != *access)) {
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
  if (!Failed() && IsOpen(n)) records_[n].file->ExpectLength(bytes);
}

void FileTable::Close(Real n, At at) {
  if (Failed()) return;
  int16_t number = ToInt16(n, at);
  if (Failed() || !IsOpen(number)) return;
  Record& r = records_[number];
  dos::WriteBack wb = files_.Close(r.handle);
  r = Record{};
  space_.ReleaseRecord();
  FailUnlessStored(wb, at);
}

void FileTable::CloseAll() {
  for (Record& r : records_) {
    if (!r.open) continue;
    files_.Close(r.handle);
    r = Record{};
    space_.ReleaseRecord();
  }
}

void FileTable::Delete(const ByteString& name, At at) { Delete(TextOf(name), at); }

void FileTable::Delete(std::string_view name, At at) {
  if (Failed()) return;
  if (name.empty()) return Fail(kBadArgument, at);
  if (Unusable(name)) return Fail(kBadFileName, at);
  if (dos::DosError e = files_.Delete(std::string(name)); e != dos::DosError::kNone) Fail(FromDos(e), at);
}

void FileTable::DeleteLink(const ByteString& name, At at) {
  if (Failed()) return;
  if (dos::DosError e = files_.DeleteLink(TextOf(name)); e != dos::DosError::kNone) Fail(FromDos(e), at);
}

void FileTable::Rename(const ByteString& old_name, const ByteString& new_name, At at) {
  Rename(TextOf(old_name), TextOf(new_name), at);
}

void FileTable::Rename(std::string_view old_name, std::string_view new_name, At at) {
  if (Failed()) return;
  for (std::string_view name : {old_name, new_name}) {
    if (Unusable(name) || name.size() > kMaxRenameName) return Fail(kBadFileName, at);
  }
  dos::DosError e = files_.Rename(std::string(old_name), std::string(new_name));
  if (e != dos::DosError::kNone) Fail(FromDos(e), at);
}

}  // namespace haldup::c_runtime
