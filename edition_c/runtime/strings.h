// The string operations of edition C. Positions are 1-based; counts, positions
// and codes are Real values converted to 16-bit integers as numbers.h says
// (error 6 outside that range). String operations never change their operands:
// they make new strings in the string space, which can fail with error 14.
// An operation that fails, or that is called once the run has failed
// (run_error.h), yields the empty string or 0 and changes nothing.
//
// Operands are strings of the space (ByteString); where an operand may be a
// constant of the program (a text in the program's own memory), an overload
// takes it as a std::string_view. The operations reach the bytes of the space
// through ByteString's accessors alone.
#pragma once

#include <cstdint>
#include <string_view>

#include "edition_c/runtime/numbers.h"
#include "edition_c/runtime/run_error.h"
#include "edition_c/runtime/string_space.h"

namespace haldup::c_runtime {

class Strings {
 public:
  explicit Strings(StringSpace& space) : space_(space) {}

  // A new string holding `text` (a constant of the program, the command tail):
  // error 15 when it is longer than 32767 bytes, 14 when it does not fit.
  ByteString Text(std::string_view text, At at);
  // A copy of s: what assigning one string variable to another makes.
  ByteString Copy(const ByteString& s, At at);

  // left part (s, n): the first n bytes; all of s when n >= its length.
  // n < 0: error 5.
  ByteString Left(const ByteString& s, Real n, At at);
  // middle part (s, p, n): up to n bytes from position p; empty when p is beyond
  // the end. p < 1 or n < 0: error 5. Without n: from p to the end.
  ByteString Middle(const ByteString& s, Real p, Real n, At at);
  ByteString Middle(const ByteString& s, Real p, At at);
  // concatenation (a, b): a followed by b; error 15 when that is 32768 bytes or
  // more. b may be a constant of the program.
  ByteString Concat(const ByteString& a, const ByteString& b, At at);
  ByteString Concat(const ByteString& a, std::string_view b, At at);
  // character (code): the 1-byte string with that code; outside 0..255: error 5.
  ByteString Character(Real code, At at);
  // repeat (n, code): n bytes of that code. n < 0 or a code outside 0..255:
  // error 5.
  ByteString Repeat(Real n, Real code, At at);
  // pack 32 (x): x rounded to a 32-bit integer (ties to even) as 4 bytes, least
  // significant first; outside the 32-bit range: error 6.
  ByteString Pack32(Real x, At at);

  // overwrite (t, p, n, s): replaces bytes of t in place from position p with
  // the first bytes of s, as many as the smallest of s's length, n, and t's
  // length from p on. t's length never changes; nothing is written when p is
  // beyond t's end. p < 1 or n < 0: error 5. Without n: as many as s has.
  // s may be t itself, or a constant of the program. Never allocates.
  static void Overwrite(ByteString& t, Real p, Real n, const ByteString& s, At at);
  static void Overwrite(ByteString& t, Real p, Real n, std::string_view s, At at);
  static void Overwrite(ByteString& t, Real p, const ByteString& s, At at);
  static void Overwrite(ByteString& t, Real p, std::string_view s, At at);

  // search (p, s, f): the position of the first occurrence of f in s that
  // starts at or after p, else 0. s empty, or p beyond s's length, gives 0;
  // otherwise an empty f gives p. p < 1: error 5. f may be a constant.
  static int16_t Search(Real p, const ByteString& s, const ByteString& f, At at);
  static int16_t Search(Real p, const ByteString& s, std::string_view f, At at);
  // comparison (a, b): byte by byte as unsigned values, then the shorter is the
  // smaller. Negative, zero or positive as a is below, equal to or above b.
  static int Compare(const ByteString& a, const ByteString& b) { return a.Compare(b); }
  static int Compare(const ByteString& a, std::string_view b) { return a.Compare(b); }
  // code (s): the code of the first byte; s empty: error 5.
  static int16_t Code(const ByteString& s, At at);
  // The code of byte p of s (code of middle part (s, p, 1)) without making a
  // string; p < 1 or beyond the end: error 5.
  static int16_t CodeAt(const ByteString& s, Real p, At at) {
    int16_t at_p = ToInt16(p, at);
    if (at_p < 1 || at_p > s.length()) {
      Fail(kBadArgument, at);
      return 0;
    }
    return s.ByteAt(at_p - 1);
  }
  // unpack 16 (s): the first 2 bytes as a signed 16-bit integer, least
  // significant first; length below 2: error 5. With an offset: of the bytes
  // of s from that index (0-based) on, as of middle part (s, offset + 1),
  // without making that string.
  static int16_t Unpack16(const ByteString& s, At at) { return Unpack16(s, 0, at); }
  static int16_t Unpack16(const ByteString& s, int32_t offset, At at);
  // unpack 32 (s): the first 4 bytes as a signed 32-bit integer; below 4: error
  // 5. With an offset as for unpack 16.
  static int32_t Unpack32(const ByteString& s, At at) { return Unpack32(s, 0, at); }
  static int32_t Unpack32(const ByteString& s, int32_t offset, At at);
  // number parse (s): skips leading blanks, tabs and line feeds; then reads an
  // optional sign, digits, an optional "." with digits and an optional exponent
  // (E or D, optional sign, digits) up to the first byte that does not fit. No
  // digits give 0. Never fails: a value beyond the range is an infinity, which
  // the store that follows reports as error 6.
  static Real NumberParse(const ByteString& s);

 private:
  StringSpace& space_;
};

}  // namespace haldup::c_runtime
