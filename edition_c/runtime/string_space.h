// The string space: one fixed arena of kStringSpaceSize bytes that holds every
// byte string of a run, and the budget that the open files' records draw on.
//
// Allocation scheme (a compacting arena):
// - A string of n bytes (1 <= n <= 32767) takes kBlockHeader + n bytes, placed
//   at the top of the used part of the arena; an empty string takes nothing.
//   The block header names the string's slot and holds the block's length.
//   Its size is the same on every machine, whatever the width of a pointer,
//   so that the space is full (error 14) at the same point everywhere.
// - A string dies when its ByteString is destroyed or assigned; its block stays
//   in place, marked dead, and costs nothing more.
// - When a new block does not fit above the top, the space is compacted once:
//   live blocks slide down over the dead ones in their order, and the place
//   table learns their new places; the top falls to the sum of the live blocks.
//   Only if the block still does not fit is the space exhausted: error 14.
// - Each open file's record takes kFileRecord bytes of the same budget.
// So a new string of n bytes fails with error 14 exactly when
//   live blocks + kBlockHeader + n + kFileRecord x open files > kStringSpaceSize,
// whatever the history of the run. A compaction costs at most the live bytes
// (below 64 KB) and happens only when the top reaches the end, so the cost per
// string made stays bounded however long the run; dead strings are reclaimed,
// never leaked.
//
// A ByteString names its block by a slot of the space's place table (16-bit
// entries: a block's offset in the arena), never by an address, so that a
// compaction moves blocks without telling their strings. The bytes are reached
// only through the accessors below (copy in and out, a byte, fill, compare,
// search): the arena is memory of the space's own, which nothing outside
// string_space.cpp addresses, so that it can lie in memory that the rest of the
// program cannot address directly (a segment of its own). Positions and
// counts of the accessors are 0-based and must lie within the string; the
// operations of strings.h check the program's arguments before they call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "edition_c/runtime/run_error.h"
#include "host/string_arena.h"

namespace haldup::c_runtime {

inline constexpr uint32_t kStringSpaceSize = 64 * 1024;  // the run's one string space
inline constexpr int32_t kMaxStringLength = 32767;       // string lengths are 16-bit
// A block's header: the slot (2 bytes), the block's length (2 bytes), the
// string's length (2 bytes) and 6 bytes that keep each block's cost at the 12
// bytes the accounting is built on.
inline constexpr uint32_t kBlockHeader = 12;
inline constexpr uint32_t kFileRecord = 64;   // number, kind, handle, position, size

class StringSpace;

// A byte string of 0 to 32767 bytes held in a string space. Move-only: a copy
// is a new string and can exhaust the space, so it is made by Strings::Copy with
// a failure location. Destroying or assigning a ByteString frees its bytes. A
// ByteString must not outlive its space. Moving one costs no call to the space.
class ByteString {
 public:
  ByteString() = default;  // the empty string
  ByteString(ByteString&& other) noexcept { Take(other); }
  ByteString& operator=(ByteString&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }
  ByteString(const ByteString&) = delete;
  ByteString& operator=(const ByteString&) = delete;
  ~ByteString() { Release(); }

  int16_t length() const { return static_cast<int16_t>(length_); }
  bool empty() const { return length_ == 0; }

  // The accessors: from, at and count are 0-based and lie within the string
  // (from + count <= length()); a count of 0 does nothing.
  // The byte at index i.
  uint8_t ByteAt(int32_t i) const;
  void SetByteAt(int32_t i, uint8_t value);
  // count bytes from index `from` into `to`, which lies outside the space.
  void CopyOut(int32_t from, int32_t count, void* to) const;
  // count bytes of `from` (outside the space) to index `at` on.
  void CopyIn(int32_t at, const void* from, int32_t count);
  // count bytes of `source` from index `from` to index `at` on; `source` may be
  // this string, the two ranges overlapping.
  void CopyFrom(int32_t at, const ByteString& source, int32_t from, int32_t count);
  // count bytes of `value` from index `at` on.
  void Fill(int32_t at, uint8_t value, int32_t count);
  // Byte by byte as unsigned values, then the shorter is the smaller: below 0,
  // 0 or above 0 as this string is below, equal to or above the other.
  int Compare(const ByteString& other) const;
  int Compare(std::string_view text) const;  // text outside the space
  // The index of the first occurrence of `sought` that starts at or after
  // index `from` (0 <= from < length()), or -1. An empty `sought` is found at
  // `from`.
  int32_t Find(int32_t from, const ByteString& sought) const;
  int32_t Find(int32_t from, std::string_view sought) const;  // sought outside the space

 private:
  friend class StringSpace;
  void Take(ByteString& other) noexcept {
    space_ = other.space_;
    slot_ = other.slot_;
    length_ = other.length_;
    other.space_ = nullptr;
    other.length_ = 0;
  }
  inline void Release() noexcept;

  StringSpace* space_ = nullptr;  // null for the empty string
  uint16_t slot_ = 0;             // in the space's place table
  uint16_t length_ = 0;
};

class StringSpace {
 public:
  StringSpace();  // an empty space; allocates its arena (made() says whether it could)
  ~StringSpace();
  StringSpace(const StringSpace&) = delete;
  StringSpace& operator=(const StringSpace&) = delete;
  // Whether the arena was had; a space without it must not be used.
  bool made() const { return arena_.base != 0 && places_.base != 0; }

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

  // Makes the space what a new one is, keeping its arena and table: for a
  // space none of whose strings is still alive (a harness that runs many
  // programs one after another). Freed bytes are filled with kClearedByte.
  void Clear();
  static constexpr uint8_t kClearedByte = 0xbe;

  // Figures for tests and benchmarks.
  uint32_t live_bytes() const { return live_; }       // live blocks, headers included
  uint32_t records() const { return records_; }       // open files' records
  uint64_t compactions() const { return compactions_; }
  // The longest string that a new allocation could get now.
  int32_t largest_free() const;

  // The most live blocks the space can hold: a block of 1 byte is the
  // smallest. The place table has one 16-bit entry for each.
  static constexpr uint32_t kMostBlocks = kStringSpaceSize / (kBlockHeader + 1) + 1;
  static constexpr uint32_t kPlaceTableBytes = kMostBlocks * 2;
  // The memory of the space's own: the arena and the place table.
  static constexpr uint32_t kOwnMemory = kStringSpaceSize + kPlaceTableBytes;

 private:
  friend class ByteString;
  static constexpr uint16_t kNoSlot = 0xFFFF;
  static_assert(kMostBlocks < kNoSlot && kStringSpaceSize <= 0x10000);
  uint16_t TakeSlot();
  void Free(ByteString& s);
  void Compact();
  uint32_t budget() const { return kStringSpaceSize - records_ * kFileRecord; }
  // Where the bytes of the string in `slot` begin in the arena.
  uint32_t BytesOf(uint16_t slot) const { return uint32_t{Place(slot)} + kBlockHeader; }
  uint16_t Place(uint16_t slot) const;
  void SetPlace(uint16_t slot, uint16_t place);

  // kStringSpaceSize bytes of memory of the space's own, which only the host's
  // arena functions reach (host/string_arena.h).
  host::Arena arena_;
  // The place table, memory of its own as the arena is: the place of each live
  // block (its header's offset in the arena), by slot, 16 bits each; a slot
  // let go holds the next slot let go (kNoSlot ends the list).
  host::Arena places_;
  uint16_t free_slot_ = kNoSlot;  // the last slot let go
  uint16_t slots_used_ = 0;       // slots ever handed out; those above are fresh
  uint32_t top_ = 0;    // end of the used part of the arena
  uint32_t live_ = 0;   // bytes of live blocks, headers included (as allocated)
  uint32_t records_ = 0;
  uint64_t compactions_ = 0;
};

inline void ByteString::Release() noexcept {
  if (space_ != nullptr) space_->Free(*this);
}

}  // namespace haldup::c_runtime
