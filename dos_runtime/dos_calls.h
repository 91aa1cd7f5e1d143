// DOS's services through INT 21h, as plain calls that return values. Each
// call yields a DosResult: the value DOS handed back (a handle, a count, an
// offset, a segment) and DOS's error code, 0 on success, taken from AX when
// DOS sets the carry flag. A device error that the critical-error handler
// answered with "fail" (interrupts.h) is the call's error in DOS's own
// numbering of such errors, kDeviceErrorBase + the device error (19 for a
// write-protected disk ... 31 for a general failure), whatever code DOS
// gave the failed call.
//
// Names are passed as given; one that cannot be handed to DOS (longer than
// kMostNameBytes, or holding a NUL) fails with kPathNotFound untried.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace haldup::dos_runtime {

struct DosResult {
  uint32_t value = 0;
  uint16_t error = 0;
  bool ok() const { return error == 0; }
};

// DOS's error codes that the run-time itself gives or names.
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
// What DOS before 3.0 answers for a function it does not have.
inline constexpr uint16_t kInvalidFunction = 1;
// 5Bh's answer for a name that is taken.
inline constexpr uint16_t kFileExists = 80;
inline constexpr uint16_t kDeviceErrorBase = 19;
// The last device error the critical-error handler gets (general failure).
inline constexpr uint16_t kLastDeviceError = 12;
// What DOS 3.0 and later answer for a call whose device error was failed.
inline constexpr uint16_t kFailedOnCriticalError = 83;

// The longest name DOS takes, its closing NUL excluded (a DOS path holds at
// most 128 bytes with it).
inline constexpr size_t kMostNameBytes = 127;

// The access modes of Open (INT 21h 3Dh, AL).
enum class Access : uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };
// The origins of Seek (INT 21h 42h, AL).
enum class Origin : uint8_t { kStart = 0, kCurrent = 1, kEnd = 2 };

// The attribute bits of a directory entry (INT 21h 43h, CX).
inline constexpr uint16_t kReadOnly = 0x01;
inline constexpr uint16_t kHidden = 0x02;
inline constexpr uint16_t kSystem = 0x04;
inline constexpr uint16_t kDirectory = 0x10;
inline constexpr uint16_t kArchive = 0x20;

// 3Ch: creates the file, or empties the one there; value is the handle.
DosResult Create(std::string_view name, uint16_t attributes);
// 5Bh (DOS 3.0 and later): creates the file only where the name is free
// (kFileExists where it is taken); value is the handle.
DosResult CreateNew(std::string_view name, uint16_t attributes);
// 3Dh: value is the handle.
DosResult Open(std::string_view name, Access access);
// 3Eh.
DosResult Close(uint16_t handle);
// 3Fh: reads up to n bytes; value is the count read (0 at the end of the
// file). Counts beyond what one call moves are read in several calls.
DosResult Read(uint16_t handle, void* buffer, size_t n);
// 40h: writes n bytes; value is the count written, fewer than n when the
// disk is full. n == 0 writes nothing (DOS would cut the file there: see
// Truncate).
DosResult Write(uint16_t handle, const void* buffer, size_t n);
// 40h with a count of 0: the file ends at the handle's position.
DosResult Truncate(uint16_t handle);
// 4400h: the handle's device information word (DX) in value; bit 7 set for
// a character device, bit 1 then for the console's output.
DosResult DeviceInfo(uint16_t handle);
// 41h.
DosResult Delete(std::string_view name);
// 42h: moves the position by the 32-bit `offset`, as DOS takes it, from
// `origin`; value is the new position.
DosResult Seek(uint16_t handle, uint32_t offset, Origin origin);
// 43h: value is the attribute bits.
DosResult GetAttributes(std::string_view name);
DosResult SetAttributes(std::string_view name, uint16_t attributes);
// 56h: DOS's rename, which never replaces a file.
DosResult Rename(std::string_view from, std::string_view to);
// 60h (TRUENAME): the name DOS resolves `name` to, a full path in capitals,
// into `out` (at least 128 bytes); value is its length.
inline constexpr size_t kTrueNameBytes = 128;
DosResult TrueName(std::string_view name, char* out);
// 30h: value is the version, major * 100 + minor (5.00 is 500).
uint16_t Version();
// 48h: value is the segment of a block of `paragraphs` paragraphs; on
// failure (error 8) value is the largest block that could be had.
DosResult Allocate(uint16_t paragraphs);
// 4Ah: resizes the block at `segment`; on failure value is its largest size.
DosResult Resize(uint16_t segment, uint16_t paragraphs);
// 49h.
DosResult FreeBlock(uint16_t segment);

// 4B00h: runs `program` with `tail` (at most 126 bytes) as its command tail,
// its environment the caller's, and waits for its end. The caller's memory
// block must leave room (the start-up shrinks it).
DosResult Execute(std::string_view program, std::string_view tail);
// 4Dh: how the last program that Execute ran ended.
struct ChildEnd {
  uint8_t status = 0;
  // 0 normal end, 1 Ctrl-C or Ctrl-Break, 2 a critical error's "abort",
  // 3 terminate and stay resident.
  uint8_t kind = 0;
};
ChildEnd ChildEndInfo();

}  // namespace haldup::dos_runtime
