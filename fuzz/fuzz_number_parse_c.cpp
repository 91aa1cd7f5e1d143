// Edition C's number parse on any bytes: it never fails and never yields a
// NaN; leading blanks, tabs and line feeds do not change the value; a minus
// sign negates it; bytes after the number do not count; and a run of digits
// reads as the whole number it spells.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "edition_c/runtime/strings.h"

using namespace haldup::c_runtime;

namespace {
bool Same(Real a, Real b) { return a == b || (std::isinf(a) && std::isinf(b) && (a > 0) == (b > 0)); }

// The number parse of a text, made a string of the space first.
Real Parse(const std::string& text) {
  static StringSpace space;
  space.Clear();
  Strings strings(space);
  return Strings::NumberParse(strings.Text(text, At{1}));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A string holds 32767 bytes; the longest text below has 3 more.
  if (size > static_cast<size_t>(kMaxStringLength) - 3) return 0;
  const std::string s(reinterpret_cast<const char*>(data), size);
  const Real value = Parse(s);
  if (std::isnan(value)) std::abort();
  if (!Same(Parse(" \t\n" + s), value)) std::abort();
  // A number that starts with a digit: its sign, and what may follow it.
  if (!s.empty() && s[0] >= '0' && s[0] <= '9') {
    if (!Same(Parse("-" + s), -value)) std::abort();
    if (!Same(Parse(s + "x"), value) && s.back() != 'E' && s.back() != 'D' &&
        s.back() != 'e' && s.back() != 'd' && s.back() != '+' && s.back() != '-' && s.back() != '.') {
      std::abort();
    }
  }
  // Digits alone: the integer they spell, exact while it fits 64 bits.
  size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  if (digits > 0 && digits <= 18 && (digits == s.size() || s[digits] == ' ')) {
    if (value != static_cast<Real>(std::stoull(s.substr(0, digits)))) std::abort();
  }
  return 0;
}
