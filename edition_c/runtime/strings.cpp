/*
 * Builds and reads the program's byte strings: it makes new ones from text, parts, joins, codes
 * and packed integers, overwrites them in place, searches them and turns them into numbers. Makers
 * convert and check their numeric arguments, allocate the result in the shared string space, then
 * fill its bytes. A failure goes into the run's failure state through Fail, and the method returns
 * an empty string or 0, so callers test Failed() rather than the result. Program positions count
 * from 1, and the accessors of ByteString from 0.
 */
#include "edition_c/runtime/strings.h"

#include <algorithm>

namespace haldup::c_runtime {
namespace {

// The 0 returned on failure is also a valid code, so a caller has to test Failed() before it uses
// the result.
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
  // Allocate may compact the space and move the bytes of s. That does no harm, because CopyFrom
  // looks up both places by slot afterwards. CopyFrom works within one arena, so s must live in
  // the same space as the part.
  ByteString part = space.Allocate(count, at);
  if (count > 0 && !Failed()) part.CopyFrom(0, s, from, count);
  return part;
}

// The count of overwrite (t, p, n, s) for a source of `length` bytes: 0 when
// nothing is written; -1 after an argument error.
int32_t OverwriteCount(const ByteString& t, Real p, Real n, int32_t length, At at, int16_t* from) {
  *from = ToInt16(p, at);
  const int16_t count = ToInt16(n, at);
  if (Failed()) return -1;
  if (*from < 1 || count < 0) {
    Fail(kBadArgument, at);
    return -1;
  }
  // A start beyond the end is no error: nothing is written. This also covers an empty t, which has
  // no block to write to.
  if (*from > t.length()) return 0;
  // The smallest of source, count and room left in t wins, so t never grows. With t of 10 bytes, p
  // = 8, n = 5 and a source of 4, the room is 10 - 8 + 1 = 3, and 3 bytes go to indexes 7 to 9.
  return std::min({length, int32_t{count}, int32_t{t.length()} - *from + 1});
}

// The start of search (p, s, f) as a 0-based index, or -1 when the search
// gives 0 without looking (or fails: p < 1).
int32_t SearchStart(Real p, const ByteString& s, At at) {
  const int16_t from = ToInt16(p, at);
  if (Failed()) return -1;
  if (from < 1) {
    Fail(kBadArgument, at);
    return -1;
  }
  // Past this test the 0-based start is below s.length(), as Find requires.
  if (s.empty() || from > s.length()) return -1;
  return from - 1;
}

}  // namespace

ByteString Strings::Text(std::string_view text, At at) {
  if (Failed()) return ByteString();
  // Tested on the full size_t, before the cast below could cut a huge size down to a small one.
  if (text.size() > static_cast<size_t>(kMaxStringLength)) {
    Fail(kStringTooLong, at);
    return ByteString();
  }
  const auto length = static_cast<int32_t>(text.size());
  ByteString s = space_.Allocate(length, at);
  if (!Failed()) s.CopyIn(0, text.data(), length);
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
  // With 10 bytes, p = 8 and n = 5, only 3 bytes are left from index 7, so the part has 3.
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
  // Two strings of 32767 bytes sum to 65534, which 16 bits signed cannot hold, hence the wider
  // type.
  int32_t length = int32_t{a.length()} + b.length();
  if (length > kMaxStringLength) {
    Fail(kStringTooLong, at);
    return ByteString();
  }
  ByteString s = space_.Allocate(length, at);
  if (Failed()) return ByteString();
  s.CopyFrom(0, a, 0, a.length());
  s.CopyFrom(a.length(), b, 0, b.length());
  return s;
}

ByteString Strings::Concat(const ByteString& a, std::string_view b, At at) {
  if (Failed()) return ByteString();
  int64_t length = int64_t{a.length()} + static_cast<int64_t>(b.size());
  if (length > kMaxStringLength) {
    Fail(kStringTooLong, at);
    return ByteString();
  }
  ByteString s = space_.Allocate(static_cast<int32_t>(length), at);
  if (Failed()) return ByteString();
  s.CopyFrom(0, a, 0, a.length());
  s.CopyIn(a.length(), b.data(), static_cast<int32_t>(b.size()));
  return s;
}

ByteString Strings::Character(Real code, At at) {
  int16_t c = ToCode(code, at);
  if (Failed()) return ByteString();
  ByteString s = space_.Allocate(1, at);
  if (Failed()) return ByteString();
  s.SetByteAt(0, static_cast<uint8_t>(c));
  return s;
}

ByteString Strings::Repeat(Real n, Real code, At at) {
  int16_t count = ToInt16(n, at);
  if (Failed()) return ByteString();
  if (count < 0) {
    Fail(kBadArgument, at);
    return ByteString();
  }
  // The code is checked even when count is 0: a code of 300 fails there too instead of giving the
  // empty string.
  int16_t c = ToCode(code, at);
  if (Failed()) return ByteString();
  ByteString s = space_.Allocate(count, at);
  if (Failed()) return ByteString();
  s.Fill(0, static_cast<uint8_t>(c), count);
  return s;
}

ByteString Strings::Pack32(Real x, At at) {
  auto v = static_cast<uint32_t>(ToInt32(x, at));
  if (Failed()) return ByteString();
  ByteString s = space_.Allocate(4, at);
  if (Failed()) return ByteString();
  uint8_t bytes[4];
  // Lowest byte first, whatever the host's byte order: 0x12345678 is stored as 78 56 34 12, the
  // order Unpack32 reads.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  s.CopyIn(0, bytes, 4);
  return s;
}

void Strings::Overwrite(ByteString& t, Real p, Real n, const ByteString& s, At at) {
  int16_t from = 0;
  // Both 0 and -1 leave t untouched; `from` is used only when the count is positive.
  const int32_t moved = OverwriteCount(t, p, n, s.length(), at, &from);
  if (moved > 0) t.CopyFrom(from - 1, s, 0, moved);  // s may be t
}

void Strings::Overwrite(ByteString& t, Real p, Real n, std::string_view s, At at) {
  int16_t from = 0;
  // Clamped before narrowing. Nothing is lost, since t itself holds at most kMaxStringLength
  // bytes.
  const int32_t length = static_cast<int32_t>(std::min<size_t>(s.size(), kMaxStringLength));
  const int32_t moved = OverwriteCount(t, p, n, length, at, &from);
  if (moved > 0) t.CopyIn(from - 1, s.data(), moved);
}

void Strings::Overwrite(ByteString& t, Real p, const ByteString& s, At at) {
  // The largest length stands for "no count given": OverwriteCount then limits the move by s and
  // the room in t alone.
  Overwrite(t, p, kMaxStringLength, s, at);
}

void Strings::Overwrite(ByteString& t, Real p, std::string_view s, At at) {
  Overwrite(t, p, kMaxStringLength, s, at);
}

int16_t Strings::Search(Real p, const ByteString& s, const ByteString& f, At at) {
  const int32_t start = SearchStart(p, s, at);
  if (start < 0) return 0;
  // Find's -1 becomes 0, not found, and index 4 becomes position 5. An empty f is found at p
  // itself, provided p lies within s.
  return static_cast<int16_t>(s.Find(start, f) + 1);
}

int16_t Strings::Search(Real p, const ByteString& s, std::string_view f, At at) {
  const int32_t start = SearchStart(p, s, at);
  if (start < 0) return 0;
  return static_cast<int16_t>(s.Find(start, f) + 1);
}

int16_t Strings::Code(const ByteString& s, At at) {
  // An empty string belongs to no space, so ByteAt must not be reached with one.
  if (s.empty()) {
    Fail(kBadArgument, at);
    return 0;
  }
  return s.ByteAt(0);
}

int16_t Strings::Unpack16(const ByteString& s, int32_t offset, At at) {
  if (s.length() - offset < 2) {
    Fail(kBadArgument, at);
    return 0;
  }
  uint8_t bytes[2];
  s.CopyOut(offset, 2, bytes);
  // Joined as unsigned first, then reinterpreted: bytes FE FF give 65534, which becomes -2.
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

int32_t Strings::Unpack32(const ByteString& s, int32_t offset, At at) {
  if (s.length() - offset < 4) {
    Fail(kBadArgument, at);
    return 0;
  }
  uint8_t bytes[4];
  s.CopyOut(offset, 4, bytes);
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[i];
  return static_cast<int32_t>(v);
}

// Reads the longest number at the front and ignores what follows: "12abc" gives 12.
Real Strings::NumberParse(const ByteString& s) {
  const int32_t size = s.length();
  int32_t i = 0;
  // Past the end this yields 0, which matches no character tested below, so the scan stops without
  // separate bounds checks.
  auto peek = [&]() -> uint8_t { return i < size ? s.ByteAt(i) : 0; };
  auto digit = [&]() { return i < size && s.ByteAt(i) >= '0' && s.ByteAt(i) <= '9'; };
  while (peek() == ' ' || peek() == '\t' || peek() == '\n') ++i;
  bool negative = false;
  if (peek() == '+' || peek() == '-') negative = s.ByteAt(i++) == '-';
  // The digits go to the conversion as they come and are converted once, so
  // that the value is the correctly rounded one, not the sum of rounded steps.
  DecimalReader digits;
  int64_t scale = 0;  // power of ten to apply to the digits
  bool any = false;
  while (digit()) {
    digits.Append(s.ByteAt(i++) - '0');
    any = true;
  }
  if (peek() == '.') {
    ++i;
    while (digit()) {
      digits.Append(s.ByteAt(i++) - '0');
      // Each fraction digit lowers the power of ten: "12.34" gives digits 1234 and scale -2.
      --scale;
      any = true;
    }
  }
  // No digit at all, as in "", "-" or ".", counts as 0 and raises no error.
  if (!any) return 0;
  if (peek() == 'E' || peek() == 'e' || peek() == 'D' || peek() == 'd') {
    const int32_t mark = i++;
    bool exp_negative = false;
    if (peek() == '+' || peek() == '-') exp_negative = s.ByteAt(i++) == '-';
    if (!digit()) {
      i = mark;  // "1E" alone: the E does not fit, the number ends before it
    } else {
      int64_t e = 0;
      while (digit()) {
        // Once e reaches 100000 further digits are read but not added, so e stays below 1000000
        // and cannot overflow.
        if (e < 100000) e = e * 10 + (s.ByteAt(i) - '0');
        ++i;
      }
      // Added to the fraction's scale: "1.5E3" has digits 15 and scale -1 + 3 = 2, which is 1500.
      scale += exp_negative ? -e : e;
    }
  }
  Real value = DecimalToReal(digits, scale);
  return negative ? -value : value;
}

}  // namespace haldup::c_runtime
