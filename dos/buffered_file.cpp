/*
 * Gives a host file one buffer that holds either bytes read ahead or, while dirty_ is set, bytes
 * waiting to be written. start_ and filled_ place those bytes in the file, position_ is where the
 * caller stands and host_position_ where the host's handle stands, so a seek is made only when
 * they differ. Reads write pending bytes out before they refill the buffer; small writes collect
 * in it through Room, and large transfers go past it. MakeBuffer has to succeed before buffered
 * transfers, which use the memory unchecked.
 */
#include "dos/buffered_file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace haldup::dos {
namespace {

// Marks a host position lost after a failure, so that the next HostSeek asks the host again.
constexpr uint64_t kUnknownPosition = ~uint64_t{0};

// Where the host wants a buffer to start (host/sizes.h).
constexpr std::align_val_t kBufferAlignment{host::kFileBufferAlignment};

}  // namespace

void BufferedFile::AlignedDelete::operator()(uint8_t* p) const { ::operator delete[](p, kBufferAlignment); }

// Running out of memory gives false instead of an exception; a buffer made earlier is kept.
bool BufferedFile::MakeBuffer() {
  if (!buffer_) buffer_.reset(static_cast<uint8_t*>(::operator new[](kMemory, kBufferAlignment, std::nothrow)));
  return buffer_ != nullptr;
}

// The new handle must stand at offset 0, since host_position_ is set to that without a seek.
void BufferedFile::Attach(int fd) {
  fd_ = fd;
  position_ = 0;
  host_position_ = 0;
  start_ = 0;
  filled_ = 0;
  dirty_ = false;
  can_reserve_ = true;
  expected_end_ = 0;
  reserved_begin_ = reserved_end_ = 0;
}

DosError BufferedFile::HostSeek(uint64_t offset) {
  if (host_position_ == offset) return DosError::kNone;
  host::Result r = host_.Seek(fd_, offset);
  if (!r.ok()) {
    host_position_ = kUnknownPosition;
    return FromFailure(r.error);
  }
  host_position_ = offset;
  return DosError::kNone;
}

// With kToBoundary, a kSize of 4096, start_ 1000 and 8000 bytes pending, the end rounds down from
// 9000 to 8192: 7192 bytes go out and 808 stay. If no boundary lies past start_, everything goes.
WriteBack BufferedFile::WriteOut(Part part) {
  if (!dirty_) return WriteBack{};
  const uint32_t pending = filled_;
  uint32_t put = pending;
  if (part == Part::kToBoundary) {
    // Up to the last boundary the pending bytes reach; the rest stays.
    const uint64_t end = (start_ + pending) / kSize * kSize;
    if (end > start_) put = static_cast<uint32_t>(end - start_);
  }
  // Cleared before the host is called: after a failed seek or write the pending bytes are dropped,
  // not tried again.
  dirty_ = false;
  filled_ = 0;
  if (pending == 0) return WriteBack{};
  if (DosError e = HostSeek(start_); e != DosError::kNone) return WriteBack{false, e};
  host::Result r = host_.Write(fd_, buffer_.get(), put);
  if (r.count > 0) host_position_ += static_cast<uint64_t>(r.count);
  if (!r.ok()) host_position_ = kUnknownPosition;
  // A short count fails the write-back even when the host reports no error.
  if (r.count != put || !r.ok()) return WriteBack{false, FromFailure(r.error)};
  if (put < pending) {
    std::memmove(buffer_.get(), buffer_.get() + put, pending - put);
    start_ += put;
    filled_ = pending - put;
    dirty_ = true;
  }
  return WriteBack{};
}

WriteBack BufferedFile::Flush() { return WriteOut(); }

// Lets a lack of room show now while the bytes stay in the buffer: a reservation covering them
// stands in for the write.
WriteBack BufferedFile::Commit() {
  if (!dirty_ || filled_ == 0) return WriteBack{};
  const uint64_t end = start_ + filled_;
  if (start_ >= reserved_begin_ && end <= reserved_end_) return WriteBack{};
  if (can_reserve_) {
    // Ahead, but never past the length the file will have.
    const uint64_t limit = std::max(end, expected_end_);
    // With start_ 1000, 500 bytes pending, kReserveAhead 4096 and an expected end of 3000, this
    // reserves 2000 bytes. With no expected end, just the pending bytes are reserved.
    const uint64_t ahead = std::min(start_ + std::max<uint64_t>(kReserveAhead, filled_), limit) - start_;
    host::Result r = host_.Reserve(fd_, start_, ahead);
    // A full disk, or a file-size limit, may still leave room for what is
    // pending now.
    const bool no_room = r.error == host::Failure::kDiskFull || r.error == host::Failure::kTooLarge;
    if (r.ok() || (no_room && ahead > filled_ && host_.Reserve(fd_, start_, filled_).ok())) {
      reserved_begin_ = start_;
      reserved_end_ = r.ok() ? start_ + ahead : end;
      return WriteBack{};
    }
    // No room is worth asking again at the next commit; anything else (a
    // device, a file system without the call) will not change.
    if (!no_room) can_reserve_ = false;
  }
  // Without a reservation, only the write itself can show whether the bytes fit.
  return WriteOut();
}

// Pending bytes go out first, so that the size used for the truncation includes them. The handle
// is closed even if that write fails, and the write's error is kept over the close's.
WriteBack BufferedFile::Close() {
  WriteBack result = WriteOut();
  if (reserved_end_ > 0) {
    // Give back what was reserved past the end: the length stays as it is.
    host::Result size = host_.Size(fd_);
    if (size.ok()) host_.Truncate(fd_, static_cast<uint64_t>(size.count));
  }
  host::Result r = host_.Close(fd_);
  fd_ = -1;
  if (!r.ok() && result.error == DosError::kNone) result.error = FromFailure(r.error);
  return result;
}

// Pending bytes may lengthen the file, so they are written before the host is asked.
Length BufferedFile::Size() {
  WriteBack wb = WriteOut();
  if (wb.error != DosError::kNone) return Length{-1, wb.error};
  host::Result r = host_.Size(fd_);
  if (!r.ok()) return Length{-1, FromFailure(r.error)};
  return Length{r.count, DosError::kNone};
}

// Overwrites the buffer, so pending bytes must already be out. A count of 0 without an error means
// the end of the file.
Transfer BufferedFile::Fill() {
  if (DosError e = HostSeek(position_); e != DosError::kNone) return Transfer{0, e};
  host::Result r = host_.Read(fd_, buffer_.get(), kSize);
  const auto got = static_cast<uint32_t>(std::max<int64_t>(r.count, 0));
  host_position_ += got;
  start_ = position_;
  filled_ = got;
  if (!r.ok()) {
    host_position_ = kUnknownPosition;
    return Transfer{got, FromFailure(r.error)};
  }
  return Transfer{got, DosError::kNone};
}

Transfer BufferedFile::Read(void* into, uint32_t n) {
  if (dirty_) {
    WriteBack wb = WriteOut();
    if (wb.error != DosError::kNone) return Transfer{0, wb.error};
  }
  auto* out = static_cast<uint8_t*>(into);
  uint32_t done = 0;
  while (done < n) {
    // Holds after a move of position_ too, as long as it still falls within the buffered bytes.
    if (filled_ > 0 && position_ >= start_ && position_ < start_ + filled_) {
      const auto at = static_cast<uint32_t>(position_ - start_);
      const uint32_t take = std::min(n - done, filled_ - at);
      std::memcpy(out + done, buffer_.get() + at, take);
      position_ += take;
      done += take;
      continue;
    }
    const uint32_t wanted = n - done;
    if (wanted >= kSize) {
      // Too large for the buffer: straight into the caller's memory.
      if (DosError e = HostSeek(position_); e != DosError::kNone) return Transfer{done, e};
      host::Result r = host_.Read(fd_, out + done, wanted);
      const auto got = static_cast<uint32_t>(std::max<int64_t>(r.count, 0));
      host_position_ += got;
      position_ += got;
      done += got;
      if (!r.ok()) return Transfer{done, FromFailure(r.error)};
      // One direct read ends the call, even if it brought fewer bytes than wanted.
      break;
    }
    Transfer t = Fill();
    if (t.error != DosError::kNone) return Transfer{done, t.error};
    if (t.count == 0) break;  // the end of the file
  }
  return Transfer{done, DosError::kNone};
}

// Lends the buffered bytes from position_ on without moving it. The pointer holds only until the
// buffer is refilled or written to; at the end of the file the result is empty.
BufferedFile::Bytes BufferedFile::ReadAhead() {
  if (dirty_) {
    WriteBack wb = WriteOut();
    if (wb.error != DosError::kNone) return Bytes{nullptr, 0, wb.error};
  }
  if (!(filled_ > 0 && position_ >= start_ && position_ < start_ + filled_)) {
    Transfer t = Fill();
    if (t.error != DosError::kNone) return Bytes{nullptr, 0, t.error};
  }
  if (filled_ == 0) return Bytes{};
  const auto at = static_cast<uint32_t>(position_ - start_);
  return Bytes{buffer_.get() + at, filled_ - at, DosError::kNone};
}

// Pending bytes must form one unbroken run ending at position_, so a write elsewhere sends the old
// run out first. at_least must not exceed kMemory: even an emptied buffer offers no more.
BufferedFile::Space BufferedFile::Room(uint32_t at_least) {
  if (!dirty_) {
    filled_ = 0;  // the bytes read ahead would go stale
  } else if (position_ != start_ + filled_) {
    WriteBack wb = WriteOut();
    if (!wb.ok()) return Space{nullptr, 0, wb};
  } else if (filled_ + uint64_t{at_least} > kMemory) {
    WriteBack wb = WriteOut(Part::kToBoundary);
    // What stays pending may still leave too little room.
    if (wb.ok() && filled_ + uint64_t{at_least} > kMemory) wb = WriteOut();
    if (!wb.ok()) return Space{nullptr, 0, wb};
  }
  // An empty buffer has no place in the file yet, so it takes the caller's.
  if (filled_ == 0) start_ = position_;
  return Space{buffer_.get() + filled_, kMemory - filled_, WriteBack{}};
}

Transfer BufferedFile::Write(const void* from, uint32_t n) {
  if (n >= kSize) {
    // Earlier pending bytes go first, or they could later overwrite this newer data.
    if (dirty_) {
      WriteBack wb = WriteOut();
      if (!wb.ok()) return Transfer{0, wb.error};
    }
    // Bytes read ahead may cover the stretch about to be written and would then be stale.
    filled_ = 0;
    if (DosError e = HostSeek(position_); e != DosError::kNone) return Transfer{0, e};
    host::Result r = host_.Write(fd_, from, n);
    const auto put = static_cast<uint32_t>(std::max<int64_t>(r.count, 0));
    host_position_ += put;
    position_ += put;
    if (!r.ok()) host_position_ = kUnknownPosition;
    return Transfer{put, FromFailure(r.error)};
  }
  Space room = Room(n);
  if (!room.written_out.ok()) return Transfer{0, room.written_out.error};
  std::memcpy(room.at, from, n);
  Wrote(n);
  return Transfer{n, DosError::kNone};
}

}  // namespace haldup::dos
