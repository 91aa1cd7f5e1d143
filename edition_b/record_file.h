// Files of fixed-size records, over the DOS handle services.
//
// A record file is opened or created with a record size; its size and positions
// are counted in records, and every read or write request moves exactly one
// record. Each call yields an IoCode: 0 on success, otherwise the failure code
// that names what went wrong:
// - a DOS error code passed through unchanged (2 missing file, 3 missing path,
//   4 no free handle, 5 access denied, ...);
// - kShortRead when a read finds fewer bytes than one record (the file ends);
// - kShortWrite when the files below stored fewer bytes than were written (a
//   full disk);
// - kDeviceFailure + the device error number when a device fails (150
//   write-protected, 152 not ready, 162 general failure); the call fails at
//   once, nobody is asked whether to retry.
//
// One-byte records are the common case (pixel data, one byte per request), so a
// one-byte request is served inline in the buffer of the handle's
// dos::BufferedFile itself (a window on it): a read takes the next byte that
// the buffer holds, a write puts the byte into the buffer's room. What the
// caller can observe stays as if every request went to the files below:
// - a read fails with kShortRead at the first byte the file does not hold;
// - bytes written reach the BufferedFile at Flush (and at Seek away from the
//   write position, Size and Close), and Flush commits them there (their disk
//   space reserved, or written through to the host). A caller that flushes
//   after each unit of output (a row, at most kUnit bytes) learns of a full
//   disk before it starts the next, and the file then holds every unit before
//   the failing one. Units whose space is reserved reach the host later,
//   together: at the flush that leaves the buffer less room than kUnit, or at
//   Close; a device that fails then is reported by that call, and the file
//   holds every unit before those of the failing write. A unit is never
//   written out by one of its own byte writes.
// Records of other sizes go to the BufferedFile one call per request.
//
// The destructor writes nothing: bytes not yet flushed are dropped and the
// handle is left to the files layer, which closes it when the run ends, as DOS
// closes the files of a program that has ended (and before the run lets go of
// its turn, job::RunLock).
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

#include "dos/error.h"
#include "dos/files.h"

namespace haldup::edition_b {

// A failure code, 0 for success, 1 to 255 otherwise.
using IoCode = uint8_t;
inline constexpr IoCode kIoOk = 0;
inline constexpr IoCode kShortRead = 100;
inline constexpr IoCode kShortWrite = 101;
inline constexpr IoCode kDeviceFailure = 150;

// The failure code of a DOS error: device failures become kDeviceFailure plus
// the device error number, every other code passes through.
IoCode IoCodeOf(dos::DosError error);

// Delete and rename by name, with their failure codes.
IoCode DeleteFile(dos::Files& files, std::string_view name);
IoCode RenameFile(dos::Files& files, std::string_view from, std::string_view to);

class RecordFile {
 public:
  // The most a caller writes between flushes (two copies of a 2048-byte row):
  // a flush leaves at least this much room, so that such a unit is never
  // written out in pieces.
  static constexpr uint32_t kUnit = 4096;

  explicit RecordFile(dos::Files& files) : core_(files) {}
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // Creates the file (an existing one is emptied; a new one is for `kind`),
  // or opens an existing one, for reading and writing, positioned at record 0.
  // Requires record_size >= 1 and the file to be closed.
  IoCode Create(std::string_view name, uint32_t record_size, dos::NewFile kind = dos::NewFile::kNormal) {
    return Slow(&Core::Create, name, record_size, kind);
  }
  IoCode Open(std::string_view name, uint32_t record_size) {
    return Slow(&Core::Open, name, record_size);
  }
  // Flushes, then closes.
  IoCode Close() { return Slow(&Core::Close); }
  // The number of whole records the file holds, and its length in bytes (both
  // 0 when the code is not 0).
  struct RecordCount {
    IoCode code;
    int32_t records;
    int64_t bytes;
  };
  RecordCount Size() { return Slow(&Core::Size); }
  // Positions at a record; the byte offset record x record size wraps as an
  // unsigned 32-bit value, as DOS takes it. Seeking anywhere is no error.
  IoCode Seek(uint32_t record) { return Slow(&Core::Seek, record); }
  // Reads one record at the position into *record and advances.
  IoCode Read(uint8_t* record) {
    if (window_.read_at != window_.read_end) [[likely]] {
      *record = *window_.read_at++;
      return kIoOk;
    }
    return Slow(&Core::Read, record);
  }
  // Writes one record at the position and advances.
  IoCode Write(const uint8_t* record) {
    if (window_.write_at != window_.write_end) [[likely]] {
      *window_.write_at++ = *record;
      return kIoOk;
    }
    return Slow(&Core::Write, record);
  }
  // n one-byte requests in a row, as n calls of Read (or Write) would make them:
  // the same bytes, the same failure at the same byte, with the bytes before it
  // moved. A run the buffer holds costs one copy instead of n calls.
  IoCode ReadBytes(uint8_t* into, uint32_t n) {
    while (n > 0) {
      const auto held = static_cast<uint32_t>(window_.read_end - window_.read_at);
      if (held == 0) {
        if (IoCode code = Read(into); code != kIoOk) return code;  // refills the window
        ++into;
        --n;
        continue;
      }
      const uint32_t take = held < n ? held : n;
      std::memcpy(into, window_.read_at, take);
      window_.read_at += take;
      into += take;
      n -= take;
    }
    return kIoOk;
  }
  IoCode WriteBytes(const uint8_t* from, uint32_t n) {
    while (n > 0) {
      const auto room = static_cast<uint32_t>(window_.write_end - window_.write_at);
      if (room == 0) {
        if (IoCode code = Write(from); code != kIoOk) return code;  // opens or empties the window
        ++from;
        --n;
        continue;
      }
      const uint32_t put = room < n ? room : n;
      std::memcpy(window_.write_at, from, put);
      window_.write_at += put;
      from += put;
      n -= put;
    }
    return kIoOk;
  }
  // Hands buffered writes to the files below and commits them (Files::Commit).
  IoCode Flush() { return Slow(&Core::Flush); }
  // The open file will hold no more than `bytes` bytes (Files::ExpectLength).
  void ExpectLength(uint64_t bytes) {
    if (core_.file) core_.file->ExpectLength(bytes);
  }

 private:
  // The ends of the two windows on the BufferedFile's buffer. Reading: the
  // bytes from read_at to read_end are the file's next ones. Writing: the
  // bytes from the window's start to write_at are written but not yet handed
  // to the BufferedFile, and the room runs to write_end. A window that is not
  // in use has its two ends equal, so that the inline path falls through to
  // the slow one; only one-byte records ever open a window.
  struct Window {
    const uint8_t* read_at = nullptr;
    const uint8_t* read_end = nullptr;
    uint8_t* write_at = nullptr;
    uint8_t* write_end = nullptr;
  };

  // Everything but the window ends, out of line. Each call takes the window as
  // the inline paths left it and leaves it as they are to go on.
  struct Core {
    enum class Mode { kIdle, kReading, kWriting };

    explicit Core(dos::Files& f) : files(f) {}
    IoCode Create(std::string_view name, uint32_t record_size, dos::NewFile kind);
    IoCode Open(std::string_view name, uint32_t record_size);
    IoCode Close();
    RecordCount Size();
    IoCode Seek(uint32_t record);
    IoCode Read(uint8_t* record);
    IoCode Write(const uint8_t* record);
    IoCode Flush();

    IoCode Adopt(dos::Opened opened, uint32_t record_size);
    // The byte offset of the position.
    uint32_t Position() const;
    // Closes the windows at the position: bytes read are taken, bytes written
    // handed to the BufferedFile.
    void Settle();
    // Opens the write window at base.
    IoCode OpenWriteWindow();

    dos::Files& files;
    dos::Handle handle = dos::kNoHandle;
    dos::BufferedFile* file = nullptr;  // the handle's
    uint32_t record_size = 1;
    Mode mode = Mode::kIdle;
    // window_start stands for the byte at offset base; when idle, the position
    // is base.
    uint32_t base = 0;
    const uint8_t* window_start = nullptr;
    Window window;
  };

  // The window ends live in this object, apart from the core, so that a caller
  // looping over one-byte requests can keep them in registers: only the slow
  // path hands them over and takes them back.
  template <typename Op, typename... Args>
  auto Slow(Op op, Args&&... args) -> std::invoke_result_t<Op, Core&, Args&&...> {
    core_.window = window_;
    auto result = (core_.*op)(std::forward<Args>(args)...);
    window_ = core_.window;
    return result;
  }

  Window window_;
  Core core_;
};

}  // namespace haldup::edition_b
