#include "edition_c/runtime/string_space.h"

#include <bit>
#include <cstring>

namespace haldup::c_runtime {
namespace {

// Block header layout: the slot, then the block's length, then the string's
// length (below the block's once a string that is not the newest is cut),
// then 6 bytes unused. A dead block's slot is kDead.
constexpr uint16_t kDead = 0xFFFF;

struct Header {
  uint16_t slot;
  uint16_t capacity;  // the block's bytes after its header
  uint16_t length;    // the string's bytes, at most capacity
};

// The search's hash of n bytes: the polynomial in kBase (modulo 2^64) whose
// coefficients are the bytes, the first the highest. Read eight bytes at a
// time, as the search reads its windows.
constexpr uint64_t kBase = 0x100000001b3;

// A run of bytes that the search reads: in the arena (at an offset) or
// outside it (at a pointer).
struct Bytes {
  host::Arena arena;
  uint32_t at = 0;                 // in the arena, when near is null
  const uint8_t* near = nullptr;  // outside the arena

  uint8_t operator[](size_t i) const {
    return near != nullptr ? near[i] : host::ArenaByte(arena, at + static_cast<uint32_t>(i));
  }
  // The eight bytes from index i, as they lie in memory.
  uint64_t Eight(size_t i) const {
    uint64_t eight = 0;
    if (near != nullptr) {
      std::memcpy(&eight, near + i, 8);
    } else {
      host::ArenaRead(arena, at + static_cast<uint32_t>(i), &eight, 8);
    }
    return eight;
  }
  // memcmp of n bytes from index i with n bytes of `other` from index 0.
  int CompareAt(size_t i, const Bytes& other, size_t n) const {
    if (near != nullptr && other.near != nullptr) return std::memcmp(near + i, other.near, n);
    if (near == nullptr && other.near == nullptr && arena.base != other.arena.base) {
      // Strings of two spaces: byte by byte.
      for (size_t k = 0; k < n; ++k) {
        const uint8_t x = (*this)[i + k];
        const uint8_t y = other[k];
        if (x != y) return x < y ? -1 : 1;
      }
      return 0;
    }
    if (near == nullptr && other.near == nullptr) {
      return host::ArenaCompareWithin(arena, at + static_cast<uint32_t>(i), other.at, n);
    }
    if (near == nullptr) return host::ArenaCompare(arena, at + static_cast<uint32_t>(i), other.near, n);
    return -host::ArenaCompare(other.arena, other.at, near + i, n);
  }
};

uint64_t ByteOf(uint64_t eight, unsigned k) {
  return (eight >> (std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k)) & 0xff;
}

// The hash of the window one place on: `leaving` (the old window's first byte)
// goes with its weight `first_weight`, and `entering` comes in last.
uint64_t Roll(uint64_t hash, uint64_t leaving, uint64_t entering, uint64_t first_weight) {
  return (hash - leaving * first_weight) * kBase + entering;
}

uint64_t WindowHash(const Bytes& bytes, size_t from, size_t n) {
  uint64_t hash = 0;
  size_t i = 0;
  for (; n - i >= 8; i += 8) {
    const uint64_t eight = bytes.Eight(from + i);
    for (unsigned k = 0; k < 8; ++k) hash = hash * kBase + ByteOf(eight, k);
  }
  for (; i < n; ++i) hash = hash * kBase + bytes[from + i];
  return hash;
}

// The index of the first occurrence of the n bytes of `sought` in the size
// bytes of `text` at or after `start` (start < size), or -1; n >= 1.
int32_t FindBytes(const Bytes& text, size_t size, size_t start, const Bytes& sought, size_t n) {
  if (n > size - start) return -1;
  const size_t final_place = size - n;  // the last place where sought can start
  if (n == 1) {
    const uint8_t byte = sought[0];
    if (text.near == nullptr) {
      const int32_t hit = host::ArenaFindByte(text.arena, text.at + static_cast<uint32_t>(start), final_place - start + 1, byte);
      return hit < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(hit) - text.at);
    }
    const void* hit = std::memchr(text.near + start, byte, final_place - start + 1);
    return hit == nullptr ? -1 : static_cast<int32_t>(static_cast<const uint8_t*>(hit) - text.near);
  }
  // Each window of n bytes has a hash that rolls from one place to the next
  // (a polynomial in kBase, modulo 2^64); only a window whose hash is the
  // sought one's is compared in full. The search is then linear in the text
  // however the sought bytes repeat themselves, where comparing at every place
  // could cost n bytes each.
  const uint64_t wanted = WindowHash(sought, 0, n);
  uint64_t window = WindowHash(text, start, n);
  uint64_t leaving = 1;  // kBase to the power n - 1: the weight of a window's first byte
  for (uint64_t power = kBase, left = n - 1; left != 0; left >>= 1, power *= power) {
    if ((left & 1) != 0) leaving *= power;
  }
  size_t place = start;
  // Eight places at a time while the window after them is still in the text:
  // the bytes that leave and enter the windows are read eight at a time, and
  // the places whose hash is the sought one's are marked first and looked at
  // after.
  while (final_place - place >= 8) {
    const uint64_t leave = text.Eight(place);
    const uint64_t enter = text.Eight(place + n);
    uint64_t hash = window;
    unsigned marks = 0;
    for (unsigned k = 0; k < 8; ++k) {
      marks |= static_cast<unsigned>(hash == wanted) << k;
      hash = Roll(hash, ByteOf(leave, k), ByteOf(enter, k), leaving);
    }
    for (; marks != 0; marks &= marks - 1) {
      const size_t hit = place + static_cast<size_t>(std::countr_zero(marks));
      if (text.CompareAt(hit, sought, n) == 0) return static_cast<int32_t>(hit);
    }
    window = hash;
    place += 8;
  }
  for (;; ++place) {
    if (window == wanted && text.CompareAt(place, sought, n) == 0) return static_cast<int32_t>(place);
    if (place == final_place) return -1;
    window = Roll(window, text[place], text[place + n], leaving);
  }
}

int CompareBytes(const Bytes& a, size_t a_size, const Bytes& b, size_t b_size) {
  const size_t common = a_size < b_size ? a_size : b_size;
  if (common > 0) {
    // memcmp compares as unsigned bytes.
    if (const int c = a.CompareAt(0, b, common); c != 0) return c < 0 ? -1 : 1;
  }
  if (a_size == b_size) return 0;
  return a_size < b_size ? -1 : 1;
}

}  // namespace

// The arena's bytes, reached only through the host's arena functions
// (host/string_arena.h): on a host where the string space lies in memory of
// its own (a segment that the program's data does not hold), those are the
// ones that reach it.
namespace {

Header ReadHeader(host::Arena arena, uint32_t place) {
  uint8_t at[6];
  host::ArenaRead(arena, place, at, 6);
  Header h;
  std::memcpy(&h.slot, at, 2);
  std::memcpy(&h.capacity, at + 2, 2);
  std::memcpy(&h.length, at + 4, 2);
  return h;
}

void WriteHeader(host::Arena arena, uint32_t place, Header h) {
  uint8_t at[kBlockHeader] = {};
  std::memcpy(at, &h.slot, 2);
  std::memcpy(at + 2, &h.capacity, 2);
  std::memcpy(at + 4, &h.length, 2);
  host::ArenaWrite(arena, place, at, kBlockHeader);
}

void MarkDead(host::Arena arena, uint32_t place) { host::ArenaWrite(arena, place, &kDead, 2); }

}  // namespace

uint8_t ByteString::ByteAt(int32_t i) const {
  return host::ArenaByte(space_->arena_, space_->BytesOf(slot_) + static_cast<uint32_t>(i));
}

void ByteString::SetByteAt(int32_t i, uint8_t value) {
  host::SetArenaByte(space_->arena_, space_->BytesOf(slot_) + static_cast<uint32_t>(i), value);
}

void ByteString::CopyOut(int32_t from, int32_t count, void* to) const {
  if (count > 0) {
    host::ArenaRead(space_->arena_, space_->BytesOf(slot_) + static_cast<uint32_t>(from), to, static_cast<size_t>(count));
  }
}

void ByteString::CopyIn(int32_t at, const void* from, int32_t count) {
  if (count > 0) {
    host::ArenaWrite(space_->arena_, space_->BytesOf(slot_) + static_cast<uint32_t>(at), from, static_cast<size_t>(count));
  }
}

void ByteString::CopyFrom(int32_t at, const ByteString& source, int32_t from, int32_t count) {
  if (count <= 0) return;
  host::ArenaMove(space_->arena_, space_->BytesOf(slot_) + static_cast<uint32_t>(at),
                  space_->BytesOf(source.slot_) + static_cast<uint32_t>(from), static_cast<size_t>(count));
}

void ByteString::Fill(int32_t at, uint8_t value, int32_t count) {
  if (count > 0) {
    host::ArenaFill(space_->arena_, space_->BytesOf(slot_) + static_cast<uint32_t>(at), value, static_cast<size_t>(count));
  }
}

namespace {
Bytes InSpace(host::Arena arena, uint32_t at) { return Bytes{arena, at, nullptr}; }
Bytes Outside(const void* bytes) { return Bytes{host::Arena{}, 0, static_cast<const uint8_t*>(bytes)}; }
}  // namespace

int ByteString::Compare(const ByteString& other) const {
  if (empty() || other.empty()) return CompareBytes(Outside(""), length_, Outside(""), other.length_);
  return CompareBytes(InSpace(space_->arena_, space_->BytesOf(slot_)), length_,
                      InSpace(other.space_->arena_, other.space_->BytesOf(other.slot_)), other.length_);
}

int ByteString::Compare(std::string_view text) const {
  if (empty()) return CompareBytes(Outside(""), 0, Outside(text.data()), text.size());
  return CompareBytes(InSpace(space_->arena_, space_->BytesOf(slot_)), length_, Outside(text.data()), text.size());
}

int32_t ByteString::Find(int32_t from, const ByteString& sought) const {
  if (sought.empty()) return from;
  return FindBytes(InSpace(space_->arena_, space_->BytesOf(slot_)), length_, static_cast<size_t>(from),
                   InSpace(sought.space_->arena_, sought.space_->BytesOf(sought.slot_)), sought.length_);
}

int32_t ByteString::Find(int32_t from, std::string_view sought) const {
  if (sought.empty()) return from;
  return FindBytes(InSpace(space_->arena_, space_->BytesOf(slot_)), length_, static_cast<size_t>(from),
                   Outside(sought.data()), sought.size());
}

void StringSpace::Compact() {
  ++compactions_;
  uint32_t read = 0;
  uint32_t write = 0;
  while (read < top_) {
    const Header h = ReadHeader(arena_, read);
    if (h.slot != kDead) {
      // A cut string leaves its slack behind here.
      if (write != read) host::ArenaMove(arena_, write + kBlockHeader, read + kBlockHeader, h.length);
      WriteHeader(arena_, write, Header{h.slot, h.length, h.length});
      SetPlace(h.slot, static_cast<uint16_t>(write));
      write += kBlockHeader + h.length;
    }
    read += kBlockHeader + h.capacity;
  }
  top_ = write;
  live_ = write;
}

void StringSpace::Free(ByteString& s) {
  const uint32_t place = Place(s.slot_);
  const Header h = ReadHeader(arena_, place);
  MarkDead(arena_, place);
  SetPlace(s.slot_, free_slot_);
  free_slot_ = s.slot_;
  live_ -= kBlockHeader + h.capacity;
  // The newest block gives its room back at once: the common case of a
  // temporary made and dropped costs no compaction later.
  if (place + kBlockHeader + h.capacity == top_) top_ = place;
  s.space_ = nullptr;
  s.length_ = 0;
}

void StringSpace::Shrink(ByteString& s, int32_t length) {
  if (s.space_ != this || length >= s.length_) return;
  if (length <= 0) {
    Free(s);
    return;
  }
  const uint32_t place = Place(s.slot_);
  Header h = ReadHeader(arena_, place);
  s.length_ = static_cast<uint16_t>(length);
  h.length = s.length_;
  if (place + kBlockHeader + h.capacity == top_) {
    top_ -= h.capacity - h.length;
    live_ -= h.capacity - h.length;
    h.capacity = h.length;
  }
  // Otherwise the slack waits for a compaction.
  WriteHeader(arena_, place, h);
}

void StringSpace::Clear() {
  host::ArenaFill(arena_, 0, kClearedByte, top_);
  free_slot_ = kNoSlot;
  slots_used_ = 0;
  top_ = 0;
  live_ = 0;
  records_ = 0;
  compactions_ = 0;
}

// Allocation.

StringSpace::StringSpace() : arena_(host::MakeArena(kStringSpaceSize)), places_(host::MakeArena(kPlaceTableBytes)) {}

uint16_t StringSpace::Place(uint16_t slot) const {
  uint16_t place;
  host::ArenaRead(places_, uint32_t{slot} * 2, &place, 2);
  return place;
}

void StringSpace::SetPlace(uint16_t slot, uint16_t place) { host::ArenaWrite(places_, uint32_t{slot} * 2, &place, 2); }

StringSpace::~StringSpace() {
  host::FreeArena(places_);
  host::FreeArena(arena_);
}

uint16_t StringSpace::TakeSlot() {
  // A free slot always exists: each live block holds one and is 13 bytes or more.
  if (free_slot_ == kNoSlot) return slots_used_++;
  const uint16_t slot = free_slot_;
  free_slot_ = Place(slot);
  return slot;
}

ByteString StringSpace::Allocate(int32_t length, At at) {
  ByteString s;
  if (length <= 0 || Failed()) return s;
  if (length > kMaxStringLength) {
    Fail(kStringTooLong, at);
    return s;
  }
  const uint32_t block = kBlockHeader + static_cast<uint32_t>(length);
  if (top_ + block > budget()) {
    Compact();
    if (top_ + block > budget()) {
      Fail(kStringSpaceFull, at);
      return s;
    }
  }
  const uint16_t slot = TakeSlot();
  SetPlace(slot, static_cast<uint16_t>(top_));
  const auto n = static_cast<uint16_t>(length);
  WriteHeader(arena_, top_, Header{slot, n, n});
  s.space_ = this;
  s.slot_ = slot;
  s.length_ = n;
  top_ += block;
  live_ += block;
  return s;
}

void StringSpace::ReserveRecord(At at) {
  if (Failed()) return;
  const uint32_t after = kStringSpaceSize - (records_ + 1) * kFileRecord;
  if (top_ > after) {
    Compact();
    if (top_ > after) {
      Fail(kStringSpaceFull, at);
      return;
    }
  }
  ++records_;
}

void StringSpace::ReleaseRecord() {
  if (records_ > 0) --records_;
}

int32_t StringSpace::largest_free() const {
  // Signed, as room can go negative: 65530 live bytes and no records give -6, hence 0.
  int64_t room = static_cast<int64_t>(budget()) - live_ - kBlockHeader;
  if (room < 0) return 0;
  return room > kMaxStringLength ? kMaxStringLength : static_cast<int32_t>(room);
}

}  // namespace haldup::c_runtime
