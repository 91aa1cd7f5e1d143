// The string space: one fixed arena of kStringSpaceSize bytes that holds every
// byte string of a run, and the budget that the open files' records draw on.
//
// Allocation scheme (a compacting arena):
// - A string of n bytes (1 <= n <= 32767) takes kBlockHeader + n bytes, placed
//   at the top of the used part of the arena; an empty string takes nothing.
//   The block header names the ByteString that owns the block, by its slot in
//   the space's owner table, and holds the block's length. Its size is the same
//   on every machine, whatever the width of a pointer, so that the space is
//   full (error 14) at the same point everywhere.
// - A string dies when its ByteString is destroyed or assigned; its block stays
//   in place, marked dead, and costs nothing more.
// - When a new block does not fit above the top, the space is compacted once:
//   live blocks slide down over the dead ones in their order and their owners
//   are told their new place; the top falls to the sum of the live blocks. Only
//   if the block still does not fit is the space exhausted: error 14.
// - Each open file's record takes kFileRecord bytes of the same budget.
// So a new string of n bytes fails with error 14 exactly when
//   live blocks + kBlockHeader + n + kFileRecord x open files > kStringSpaceSize,
// whatever the history of the run. A compaction costs at most the live bytes
// (below 64 KB) and happens only when the top reaches the end, so the cost per
// string made stays bounded however long the run; dead strings are reclaimed,
// never leaked.
//
// Because a compaction moves strings, a view of a string's bytes (view(),
// bytes()) is valid until the next allocation in its space, not longer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "edition_c/runtime/run_error.h"

namespace haldup::c_runtime {

inline constexpr uint32_t kStringSpaceSize = 64 * 1024;  // the run's one string space
inline constexpr int32_t kMaxStringLength = 32767;       // string lengths are 16-bit
// A block's header: the owner's slot (4 bytes), the length (4 bytes) and 4
// bytes that keep each block's cost at the 12 bytes the accounting is built on.
inline constexpr uint32_t kBlockHeader = 12;
inline constexpr uint32_t kFileRecord = 64;   // number, kind, handle, position, size

class StringSpace;

// A byte string of 0 to 32767 bytes held in a string space. Move-only: a copy
// is a new string and can exhaust the space, so it is made by Strings::Copy with
// a failure location. Destroying or assigning a ByteString frees its bytes. A
// ByteString must not outlive its space.
class ByteString {
 public:
  ByteString() = default;  // the empty string
  ByteString(ByteString&& other) noexcept;
  ByteString& operator=(ByteString&& other) noexcept;
  ByteString(const ByteString&) = delete;
  ByteString& operator=(const ByteString&) = delete;
  ~ByteString();

  int16_t length() const { return static_cast<int16_t>(length_); }
  bool empty() const { return length_ == 0; }
  // The bytes, valid until the next allocation in the space.
  std::string_view view() const { return {reinterpret_cast<const char*>(data()), length_}; }
  operator std::string_view() const { return view(); }  // NOLINT: strings read as text
  std::span<const uint8_t> bytes() const { return {data(), length_}; }
  // The bytes for overwriting in place (the length never changes); valid until
  // the next allocation in the space.
  std::span<uint8_t> bytes_in_place() { return {data(), length_}; }

 private:
  friend class StringSpace;
  void Adopt(ByteString& other) noexcept;
  inline uint8_t* data() const;

  StringSpace* space_ = nullptr;
  uint32_t offset_ = 0;  // of the first byte in the arena
  uint32_t length_ = 0;
};

class StringSpace {
 public:
  StringSpace();  // an empty space; allocates its arena and tables (made() says whether it could)
  ~StringSpace();
  StringSpace(const StringSpace&) = delete;
  StringSpace& operator=(const StringSpace&) = delete;
  // Whether the arena and its tables were had; a space without them must not
  // be used.
  bool made() const { return arena_ && owners_ && free_slots_; }

  // A new string of `length` bytes (0 to 32767) whose bytes are not yet set.
  // Error 14 at `at` when the space cannot hold it (see above); then, or once
  // the run has failed, the empty string.
  ByteString Allocate(int32_t length, At at);
  // Cuts s to its first `length` bytes. The newest string gives the rest back
  // at once; any other gives it back at the next compaction.
  void Shrink(ByteString& s, int32_t length);

  // An open file's record: takes kFileRecord bytes, error 14 when they are not
  // there. ReleaseRecord gives them back when the file is closed.
  void ReserveRecord(At at);
  void ReleaseRecord();

  // Makes the space what a new one is, keeping its arena and tables: for a
  // space none of whose strings is still alive (a harness that runs many
  // programs one after another). Freed bytes are filled with kClearedByte.
  void Clear();
  static constexpr uint8_t kClearedByte = 0xbe;

  // Whether `bytes` points into this space (a view of one of its strings).
  bool Holds(const void* bytes) const {
    auto p = reinterpret_cast<uintptr_t>(bytes);
    auto start = reinterpret_cast<uintptr_t>(arena_.get());
    return p >= start && p < start + kStringSpaceSize;
  }

  // Figures for tests and benchmarks.
  uint32_t live_bytes() const { return live_; }       // live blocks, headers included
  uint32_t records() const { return records_; }       // open files' records
  uint64_t compactions() const { return compactions_; }
  // The longest string that a new allocation could get now.
  int32_t largest_free() const;

 private:
  friend class ByteString;
  void SetOwner(uint32_t offset, ByteString* owner);
  uint32_t TakeSlot(ByteString* owner);
  void Free(ByteString& s);
  void Compact();
  uint32_t budget() const { return kStringSpaceSize - records_ * kFileRecord; }

  std::unique_ptr<uint8_t[]> arena_;
  // The owner of each live block, by slot; a block of 1 byte is the smallest,
  // so the space never holds more live blocks than kMostBlocks.
  static constexpr uint32_t kMostBlocks = kStringSpaceSize / (kBlockHeader + 1) + 1;
  std::unique_ptr<ByteString*[]> owners_;
  std::unique_ptr<uint32_t[]> free_slots_;  // a stack of the slots let go
  uint32_t free_count_ = 0;
  uint32_t slots_used_ = 0;  // slots ever handed out; those above are fresh
  uint32_t top_ = 0;    // end of the used part of the arena
  uint32_t live_ = 0;   // bytes of live blocks, headers included (as allocated)
  uint32_t records_ = 0;
  uint64_t compactions_ = 0;
};

inline uint8_t* ByteString::data() const {
  return space_ == nullptr ? nullptr : space_->arena_.get() + offset_;
}

}  // namespace haldup::c_runtime
