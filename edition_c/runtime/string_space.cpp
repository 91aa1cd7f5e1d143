#include "edition_c/runtime/string_space.h"

#include <cstring>
#include <new>

namespace haldup::c_runtime {
namespace {

// Block header layout: the owner's slot, then the length, then 4 bytes unused.
// A dead block's slot is kNoOwner.
constexpr uint32_t kNoOwner = 0xFFFFFFFF;

struct Header {
  uint32_t slot;
  uint32_t length;
};
static_assert(2 * sizeof(uint32_t) <= kBlockHeader);

Header ReadHeader(const uint8_t* at) {
  Header h;
  std::memcpy(&h.slot, at, sizeof h.slot);
  std::memcpy(&h.length, at + sizeof h.slot, sizeof h.length);
  return h;
}

uint32_t ReadSlot(const uint8_t* at) {
  uint32_t slot;
  std::memcpy(&slot, at, sizeof slot);
  return slot;
}

void WriteSlot(uint8_t* at, uint32_t slot) { std::memcpy(at, &slot, sizeof slot); }

void WriteHeader(uint8_t* at, Header h) {
  WriteSlot(at, h.slot);
  std::memcpy(at + sizeof h.slot, &h.length, sizeof h.length);
  std::memset(at + 2 * sizeof(uint32_t), 0, kBlockHeader - 2 * sizeof(uint32_t));
}

}  // namespace

// ByteString

void ByteString::Adopt(ByteString& other) noexcept {
  space_ = other.space_;
  offset_ = other.offset_;
  length_ = other.length_;
  other.space_ = nullptr;
  other.offset_ = 0;
  other.length_ = 0;
  if (space_ != nullptr) space_->SetOwner(offset_, this);
}

ByteString::ByteString(ByteString&& other) noexcept { Adopt(other); }

ByteString& ByteString::operator=(ByteString&& other) noexcept {
  if (this != &other) {
    if (space_ != nullptr) space_->Free(*this);
    Adopt(other);
  }
  return *this;
}

ByteString::~ByteString() {
  if (space_ != nullptr) space_->Free(*this);
}

// StringSpace

StringSpace::StringSpace()
    : arena_(new (std::nothrow) uint8_t[kStringSpaceSize]),
      owners_(new (std::nothrow) ByteString*[kMostBlocks]),
      free_slots_(new (std::nothrow) uint32_t[kMostBlocks]) {}

StringSpace::~StringSpace() = default;

void StringSpace::SetOwner(uint32_t offset, ByteString* owner) {
  owners_[ReadSlot(arena_.get() + offset - kBlockHeader)] = owner;
}

uint32_t StringSpace::TakeSlot(ByteString* owner) {
  // A free slot always exists: each live block holds one and is 13 bytes or more.
  const uint32_t slot = free_count_ > 0 ? free_slots_[--free_count_] : slots_used_++;
  owners_[slot] = owner;
  return slot;
}

void StringSpace::Free(ByteString& s) {
  uint8_t* header = arena_.get() + s.offset_ - kBlockHeader;
  const Header h = ReadHeader(header);
  free_slots_[free_count_++] = h.slot;
  WriteSlot(header, kNoOwner);
  live_ -= kBlockHeader + h.length;
  // The newest block gives its room back at once: the common case of a
  // temporary made and dropped costs no compaction later.
  if (s.offset_ + h.length == top_) top_ = s.offset_ - kBlockHeader;
  s.space_ = nullptr;
  s.offset_ = 0;
  s.length_ = 0;
}

void StringSpace::Compact() {
  ++compactions_;
  uint8_t* arena = arena_.get();
  uint32_t read = 0;
  uint32_t write = 0;
  while (read < top_) {
    Header h = ReadHeader(arena + read);
    if (h.slot != kNoOwner) {
      ByteString* owner = owners_[h.slot];
      // A shrunk string leaves its slack behind here.
      uint32_t length = owner->length_;
      if (write != read) std::memmove(arena + write + kBlockHeader, arena + read + kBlockHeader, length);
      WriteHeader(arena + write, Header{h.slot, length});
      owner->offset_ = write + kBlockHeader;
      write += kBlockHeader + length;
    }
    read += kBlockHeader + h.length;
  }
  top_ = write;
  live_ = write;
}

ByteString StringSpace::Allocate(int32_t length, At at) {
  ByteString s;
  if (length <= 0 || Failed()) return s;
  if (length > kMaxStringLength) {
    Fail(kStringTooLong, at);
    return s;
  }
  uint32_t block = kBlockHeader + static_cast<uint32_t>(length);
  if (top_ + block > budget()) {
    Compact();
    if (top_ + block > budget()) {
      Fail(kStringSpaceFull, at);
      return s;
    }
  }
  WriteHeader(arena_.get() + top_, Header{TakeSlot(&s), static_cast<uint32_t>(length)});
  s.space_ = this;
  s.offset_ = top_ + kBlockHeader;
  s.length_ = static_cast<uint32_t>(length);
  top_ += block;
  live_ += block;
  return s;  // the move (or elision) tells the header about the final owner
}

void StringSpace::Shrink(ByteString& s, int32_t length) {
  if (s.space_ != this || length >= static_cast<int32_t>(s.length_)) return;
  if (length <= 0) {
    Free(s);
    return;
  }
  uint8_t* header = arena_.get() + s.offset_ - kBlockHeader;
  uint32_t capacity = ReadHeader(header).length;
  s.length_ = static_cast<uint32_t>(length);
  if (s.offset_ + capacity != top_) return;  // the slack waits for a compaction
  WriteHeader(header, Header{ReadSlot(header), s.length_});
  top_ -= capacity - s.length_;
  live_ -= capacity - s.length_;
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

void StringSpace::Clear() {
  std::memset(arena_.get(), kClearedByte, top_);
  free_count_ = 0;
  slots_used_ = 0;
  top_ = 0;
  live_ = 0;
  records_ = 0;
  compactions_ = 0;
}

void StringSpace::ReleaseRecord() {
  if (records_ > 0) --records_;
}

int32_t StringSpace::largest_free() const {
  int64_t room = static_cast<int64_t>(budget()) - live_ - kBlockHeader;
  if (room < 0) return 0;
  return room > kMaxStringLength ? kMaxStringLength : static_cast<int32_t>(room);
}

}  // namespace haldup::c_runtime
