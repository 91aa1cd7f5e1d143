// One open file's buffer over a host descriptor: the one place where file
// bytes wait between host calls, and the one place that reserves disk space for
// writes and gives it back.
//
// dos::Files keeps one BufferedFile per handle and serves its by-handle calls
// from it; edition B's record files and edition C's run-time take it from
// there (Files::Buffer) and use it directly. What differs between the editions
// (when they commit, what they call a failure, where they report it) is
// theirs; what a write does on its way to the disk is this class's alone.
//
// The contract, for every caller on every host:
// - The position is where the next read or write goes. Seek only sets it
//   (anywhere, no host call); Read, Write and the in-place calls move it.
// - Reads come from the buffer while it holds the bytes at the position; else
//   one host read of up to kSize bytes fills it (a request of kSize bytes or
//   more goes from the host straight into the caller's memory). A short host
//   read is no end of the file: the next request reads on. A read first
//   writes out what is pending.
// - Writes are held (pending) while each continues the one before and the
//   buffer has room; a write that lands elsewhere or does not fit first writes
//   out what is pending, and fails with count 0 when that fails. A write of
//   kSize bytes or more goes to the host at once. A write that is held reports
//   count n; a count below n means that bytes of this call or of earlier ones
//   were not stored (a full disk).
// - Writing out is one host seek (none when the descriptor stands there) and
//   one host write. It happens only at: a write (or Room) that lands elsewhere
//   or does not fit, Read and ReadAhead, Flush, Size, Close, and Commit where
//   no space can be reserved. Each of them writes out every pending byte, but
//   a write (or Room) that does not fit: it writes out the pending bytes up to
//   the last multiple of kSize they reach and keeps the rest pending (all of
//   them when they reach none, or when the rest leaves too little room).
//   Whichever call writes out reports the failure, and the file then holds
//   every byte written out before; the pending bytes are all dropped.
// - Commit makes the pending bytes as sure to land as if they had been
//   written out now, at the least cost: where the host reserves their disk
//   space ahead (kReserveAhead at a time, never past ExpectLength's length, and
//   no more than the pending bytes without one) they stay pending and no host
//   write is made; otherwise they are written out at once. Either way a full
//   disk (a file-size limit too) is reported by Commit itself. Committed bytes
//   that stay pending are written out later by one of the calls above; a
//   device that fails then is reported by that call.
// - Close writes out, gives back the space reserved past the file's end (a
//   failure there is not reported: the length is right either way) and closes
//   the descriptor.
// - The in-place calls let a caller make or take bytes in the buffer itself,
//   saving the copy: Room and Wrote for writes, ReadAhead and Consumed for
//   reads. Their spans stay valid until the next other call on this file.
#pragma once

#include <cstdint>
#include <memory>

#include "dos/error.h"
#include "host/files.h"
#include "host/sizes.h"

namespace haldup::dos {

// count bytes moved; error is set when the host call failed.
struct Transfer {
  uint32_t count = 0;
  DosError error = DosError::kNone;
};

// The outcome of pushing buffered writes to the host: complete is false when the
// host stored fewer bytes than were pending (a full disk) or failed (error).
struct WriteBack {
  bool complete = true;
  DosError error = DosError::kNone;
  bool ok() const { return complete && error == DosError::kNone; }
};

struct Length {
  int64_t length = -1;
  DosError error = DosError::kNone;
};

class BufferedFile {
 public:
  // Reads fill kSize bytes at a time. Writes that fill the buffer are written
  // out up to a file offset that is a multiple of kSize, so that sequential
  // writes reach the host in whole, aligned pieces of kSize bytes, which the
  // host's page cache takes at the least cost; the bytes past that offset (at
  // most kSlack, the longest write that the buffer holds beyond kSize) stay
  // pending.
  // The sizes are the host's (host/sizes.h).
  static constexpr uint32_t kSize = host::kFileBuffer;
  static constexpr uint32_t kSlack = host::kFileBufferSlack;
  static constexpr uint32_t kMemory = kSize + kSlack;
  static constexpr uint64_t kReserveAhead = host::kReserveAhead;

  explicit BufferedFile(host::FileSystem& host) : host_(host) {}
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Obtains the buffer's memory, once; false when it cannot be had.
  bool MakeBuffer();
  // Starts on a descriptor just opened, at offset 0, nothing buffered; the
  // buffer must be made.
  void Attach(int fd);
  int fd() const { return fd_; }

  Transfer Read(void* into, uint32_t n);
  Transfer Write(const void* from, uint32_t n);
  void Seek(uint64_t offset) { position_ = offset; }
  uint64_t position() const { return position_; }
  // Writes out what is pending.
  WriteBack Flush();
  WriteBack Commit();
  // No byte at or past `length` will be written, so that Commit reserves up to
  // there and no further: a run that is killed leaves no file holding blocks
  // beyond its image. Writes past it are still made, reserved as they come.
  void ExpectLength(uint64_t length) { expected_end_ = length; }
  // The file's length, pending writes included (they are written out first).
  Length Size();
  // Writes out, gives back reserved space, closes the descriptor.
  WriteBack Close();

  // Room in the buffer for writes at the position: at least `at_least` bytes
  // (at most kSize), writing out first when the pending bytes leave less or
  // lie elsewhere (written_out tells how that went; the room is empty when it
  // failed). Bytes put there count once Wrote says so.
  struct Space {
    uint8_t* at = nullptr;
    uint32_t size = 0;
    WriteBack written_out;
  };
  Space Room(uint32_t at_least);
  // The first n bytes of the last Room are written: pending, the position
  // past them.
  void Wrote(uint32_t n) {
    filled_ += n;
    position_ += n;
    dirty_ = dirty_ || n > 0;
  }
  // The bytes at the position that the buffer holds, filling it first when it
  // holds none (size 0 at the end of the file). Taking them is Consumed.
  struct Bytes {
    const uint8_t* at = nullptr;
    uint32_t size = 0;
    DosError error = DosError::kNone;
  };
  Bytes ReadAhead();
  void Consumed(uint32_t n) { position_ += n; }

 private:
  struct AlignedDelete {
    void operator()(uint8_t* p) const;
  };
  // kToBoundary: only the pending bytes up to the last file offset that is a
  // multiple of kSize (all of them when they reach none); the rest stays
  // pending.
  enum class Part { kAll, kToBoundary };
  WriteBack WriteOut(Part part = Part::kAll);
  DosError HostSeek(uint64_t offset);
  // Fills the buffer from the host at the position; the count read.
  Transfer Fill();

  host::FileSystem& host_;
  int fd_ = -1;
  std::unique_ptr<uint8_t[], AlignedDelete> buffer_;
  uint64_t position_ = 0;       // where the next read or write goes
  uint64_t host_position_ = 0;  // where the host descriptor stands (kUnknown after a failure)
  uint64_t start_ = 0;          // file offset of buffer_[0]
  uint32_t filled_ = 0;         // bytes of the buffer in use
  bool dirty_ = false;          // the buffer holds writes not yet written out
  bool can_reserve_ = true;     // the host has not refused to reserve space
  uint64_t expected_end_ = 0;   // no write goes past it; 0 when not known
  uint64_t reserved_begin_ = 0;  // disk space held for [begin, end)
  uint64_t reserved_end_ = 0;
};

}  // namespace haldup::dos
