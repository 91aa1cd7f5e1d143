#include "edition_c/runtime/strings.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

namespace haldup::c_runtime {
namespace {

uint8_t* Out(ByteString& s) { return s.bytes_in_place().data(); }

int16_t ToCode(Real code, At at) {
  int16_t c = ToInt16(code, at);
  if (c < 0 || c > 255) {
    Fail(kBadArgument, at);
    return 0;
  }
  return c;
}

// A part of s: `count` bytes from index `from` (0-based), both already clipped.
ByteString Part(StringSpace& space, const ByteString& s, int32_t from, int32_t count, At at) {
  ByteString part = space.Allocate(count, at);  // may move s
  if (count > 0 && !Failed()) std::memcpy(Out(part), s.bytes().data() + from, static_cast<size_t>(count));
  return part;
}

// The search's hash of n bytes: the polynomial in kBase (modulo 2^64) whose
// coefficients are the bytes, the first the highest. Read eight bytes at a
// time, as the search reads its windows.
constexpr uint64_t kBase = 0x100000001b3;

// The eight bytes at `bytes`, and the k-th of them in memory order.
uint64_t EightBytes(const uint8_t* bytes) {
  uint64_t eight = 0;
  std::memcpy(&eight, bytes, 8);
  return eight;
}
uint64_t ByteOf(uint64_t eight, unsigned k) {
  return (eight >> (std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k)) & 0xff;
}

// The hash of the window one place on: `leaving` (the old window's first byte)
// goes with its weight `first_weight`, and `entering` comes in last.
uint64_t Roll(uint64_t hash, uint64_t leaving, uint64_t entering, uint64_t first_weight) {
  return (hash - leaving * first_weight) * kBase + entering;
}

uint64_t WindowHash(const uint8_t* bytes, size_t n) {
  uint64_t hash = 0;
  size_t i = 0;
  for (; n - i >= 8; i += 8) {
    const uint64_t eight = EightBytes(bytes + i);
    for (unsigned k = 0; k < 8; ++k) hash = hash * kBase + ByteOf(eight, k);
  }
  for (; i < n; ++i) hash = hash * kBase + bytes[i];
  return hash;
}

}  // namespace

ByteString Strings::Text(std::string_view text, At at) {
  if (Failed()) return ByteString();
  if (text.size() > static_cast<size_t>(kMaxStringLength)) {
    Fail(kStringTooLong, at);
    return ByteString();
  }
  // A view of a string of the space could move while room is made: held apart.
  std::string held;
  if (space_.Holds(text.data())) text = held.assign(text);
  ByteString s = space_.Allocate(static_cast<int32_t>(text.size()), at);
  if (!text.empty() && !Failed()) std::memcpy(Out(s), text.data(), text.size());
  return s;
}

ByteString Strings::Copy(const ByteString& s, At at) { return Part(space_, s, 0, s.length(), at); }

ByteString Strings::Left(const ByteString& s, Real n, At at) {
  int16_t count = ToInt16(n, at);
  if (Failed()) return ByteString();
  if (count < 0) {
    Fail(kBadArgument, at);
    return ByteString();
  }
  return Part(space_, s, 0, std::min<int32_t>(count, s.length()), at);
}

ByteString Strings::Middle(const ByteString& s, Real p, Real n, At at) {
  int16_t from = ToInt16(p, at);
  int16_t count = ToInt16(n, at);
  if (Failed()) return ByteString();
  if (from < 1 || count < 0) {
    Fail(kBadArgument, at);
    return ByteString();
  }
  if (from > s.length()) return ByteString();
  return Part(space_, s, from - 1, std::min<int32_t>(count, s.length() - from + 1), at);
}

ByteString Strings::Middle(const ByteString& s, Real p, At at) {
  int16_t from = ToInt16(p, at);
  if (Failed()) return ByteString();
  if (from < 1) {
    Fail(kBadArgument, at);
    return ByteString();
  }
  if (from > s.length()) return ByteString();
  return Part(space_, s, from - 1, s.length() - from + 1, at);
}

ByteString Strings::Concat(const ByteString& a, const ByteString& b, At at) {
  if (Failed()) return ByteString();
  int32_t length = int32_t{a.length()} + b.length();
  if (length > kMaxStringLength) {
    Fail(kStringTooLong, at);
    return ByteString();
  }
  ByteString s = space_.Allocate(length, at);  // may move a and b
  if (Failed()) return ByteString();
  if (a.length() > 0) std::memcpy(Out(s), a.bytes().data(), a.bytes().size());
  if (b.length() > 0) std::memcpy(Out(s) + a.length(), b.bytes().data(), b.bytes().size());
  return s;
}

ByteString Strings::Concat(const ByteString& a, std::string_view b, At at) {
  if (Failed()) return ByteString();
  int64_t length = int64_t{a.length()} + static_cast<int64_t>(b.size());
  if (length > kMaxStringLength) {
    Fail(kStringTooLong, at);
    return ByteString();
  }
  // b is meant to be a constant of the program; should it be a view of a string
  // of the space, the allocation could move it, so it is held apart first.
  std::string held;
  if (space_.Holds(b.data())) b = held.assign(b);
  ByteString s = space_.Allocate(static_cast<int32_t>(length), at);
  if (Failed()) return ByteString();
  if (a.length() > 0) std::memcpy(Out(s), a.bytes().data(), a.bytes().size());
  if (!b.empty()) std::memcpy(Out(s) + a.length(), b.data(), b.size());
  return s;
}

ByteString Strings::Character(Real code, At at) {
  int16_t c = ToCode(code, at);
  if (Failed()) return ByteString();
  ByteString s = space_.Allocate(1, at);
  if (Failed()) return ByteString();
  Out(s)[0] = static_cast<uint8_t>(c);
  return s;
}

ByteString Strings::Repeat(Real n, Real code, At at) {
  int16_t count = ToInt16(n, at);
  if (Failed()) return ByteString();
  if (count < 0) {
    Fail(kBadArgument, at);
    return ByteString();
  }
  int16_t c = ToCode(code, at);
  if (Failed()) return ByteString();
  ByteString s = space_.Allocate(count, at);
  if (Failed()) return ByteString();
  if (count > 0) std::memset(Out(s), c, static_cast<size_t>(count));
  return s;
}

ByteString Strings::Pack32(Real x, At at) {
  auto v = static_cast<uint32_t>(ToInt32(x, at));
  if (Failed()) return ByteString();
  ByteString s = space_.Allocate(4, at);
  if (Failed()) return ByteString();
  for (int i = 0; i < 4; ++i) Out(s)[i] = static_cast<uint8_t>(v >> (8 * i));
  return s;
}

void Strings::Overwrite(ByteString& t, Real p, std::string_view s, At at) {
  Overwrite(t, p, kMaxStringLength, s, at);
}

int16_t Strings::Search(Real p, std::string_view s, std::string_view f, At at) {
  int16_t from = ToInt16(p, at);
  if (from < 1) {
    Fail(kBadArgument, at);
    return 0;
  }
  if (s.empty() || static_cast<size_t>(from) > s.size()) return 0;
  if (f.empty()) return from;
  const size_t n = f.size();
  const size_t start = static_cast<size_t>(from - 1);
  if (n > s.size() - start) return 0;
  const size_t final_place = s.size() - n;  // the last place where f can start
  if (n == 1) {
    const void* hit = std::memchr(s.data() + start, f[0], final_place - start + 1);
    return hit == nullptr ? 0 : static_cast<int16_t>(static_cast<const char*>(hit) - s.data() + 1);
  }
  // Each window of n bytes has a hash that rolls from one place to the next
  // (a polynomial in kBase, modulo 2^64); only a window whose hash is f's is
  // compared in full. The search is then linear in s however f repeats
  // itself, where comparing at every place could cost n bytes each.
  const auto* text = reinterpret_cast<const uint8_t*>(s.data());
  const auto* sought = reinterpret_cast<const uint8_t*>(f.data());
  const uint64_t wanted = WindowHash(sought, n);
  uint64_t window = WindowHash(text + start, n);
  uint64_t leaving = 1;  // kBase to the power n - 1: the weight of a window's first byte
  for (uint64_t power = kBase, left = n - 1; left != 0; left >>= 1, power *= power) {
    if ((left & 1) != 0) leaving *= power;
  }
  size_t place = start;
  // Eight places at a time while the window after them is still in s: the
  // bytes that leave and enter the windows are read eight at a time, and the
  // places whose hash is f's are marked first and looked at after.
  while (final_place - place >= 8) {
    const uint64_t leave = EightBytes(text + place);
    const uint64_t enter = EightBytes(text + place + n);
    uint64_t hash = window;
    unsigned marks = 0;
    for (unsigned k = 0; k < 8; ++k) {
      marks |= static_cast<unsigned>(hash == wanted) << k;
      hash = Roll(hash, ByteOf(leave, k), ByteOf(enter, k), leaving);
    }
    for (; marks != 0; marks &= marks - 1) {
      const size_t hit = place + static_cast<size_t>(std::countr_zero(marks));
      if (std::memcmp(text + hit, sought, n) == 0) return static_cast<int16_t>(hit + 1);
    }
    window = hash;
    place += 8;
  }
  for (;; ++place) {
    if (window == wanted && std::memcmp(text + place, sought, n) == 0) return static_cast<int16_t>(place + 1);
    if (place == final_place) return 0;
    window = Roll(window, text[place], text[place + n], leaving);
  }
}

int Strings::Compare(std::string_view a, std::string_view b) {
  size_t common = std::min(a.size(), b.size());
  if (common > 0) {
    // memcmp compares as unsigned bytes.
    if (int c = std::memcmp(a.data(), b.data(), common); c != 0) return c < 0 ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int16_t Strings::Code(std::string_view s, At at) {
  if (s.empty()) {
    Fail(kBadArgument, at);
    return 0;
  }
  return static_cast<uint8_t>(s[0]);
}

int16_t Strings::Unpack16(std::string_view s, At at) {
  if (s.size() < 2) {
    Fail(kBadArgument, at);
    return 0;
  }
  auto lo = static_cast<uint8_t>(s[0]);
  auto hi = static_cast<uint8_t>(s[1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

int32_t Strings::Unpack32(std::string_view s, At at) {
  if (s.size() < 4) {
    Fail(kBadArgument, at);
    return 0;
  }
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[static_cast<size_t>(i)]);
  return static_cast<int32_t>(v);
}

Real Strings::NumberParse(std::string_view s) {
  size_t i = 0;
  auto peek = [&]() -> char { return i < s.size() ? s[i] : '\0'; };
  auto digit = [&]() { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
  bool negative = false;
  if (peek() == '+' || peek() == '-') negative = s[i++] == '-';
  // The digits are gathered as text and converted once, so that the value is
  // the correctly rounded one, not the sum of rounded steps.
  std::string digits;
  int64_t scale = 0;  // power of ten to apply to the digits
  bool any = false;
  while (digit()) {
    digits.push_back(s[i++]);
    any = true;
  }
  if (peek() == '.') {
    ++i;
    while (digit()) {
      digits.push_back(s[i++]);
      --scale;
      any = true;
    }
  }
  if (!any) return 0;
  if (peek() == 'E' || peek() == 'e' || peek() == 'D' || peek() == 'd') {
    size_t mark = i++;
    bool exp_negative = false;
    if (peek() == '+' || peek() == '-') exp_negative = s[i++] == '-';
    if (!digit()) {
      i = mark;  // "1E" alone: the E does not fit, the number ends before it
    } else {
      int64_t e = 0;
      while (digit()) {
        if (e < 100000) e = e * 10 + (s[i] - '0');
        ++i;
      }
      scale += exp_negative ? -e : e;
    }
  }
  Real value = DecimalToReal(digits, scale);
  return negative ? -value : value;
}

}  // namespace haldup::c_runtime
