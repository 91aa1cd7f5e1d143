// 128-bit unsigned arithmetic for the extended type's significands: the full
// product of two 64-bit numbers and the division of a 128-bit number by a
// 64-bit one. Where the compiler has a 128-bit integer type the helpers use it;
// elsewhere (32-bit targets) the same results come from 32-bit pieces. Both
// forms are always compiled, so that a test holds one against the other.
#pragma once

#include <bit>
#include <cstdint>

namespace haldup::c_runtime::wide {

struct U128 {
  uint64_t hi = 0;
  uint64_t lo = 0;
  friend constexpr bool operator==(U128, U128) = default;
};

// a x b, all 128 bits, from four 32 x 32-bit products.
constexpr U128 MultiplyByPieces(uint64_t a, uint64_t b) {
  const uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32;
  const uint64_t b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  const uint64_t ll = a_lo * b_lo, lh = a_lo * b_hi, hl = a_hi * b_lo, hh = a_hi * b_hi;
  const uint64_t middle = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  return {hh + (lh >> 32) + (hl >> 32) + (middle >> 32), (middle << 32) | (ll & 0xFFFFFFFFu)};
}

// (hi:lo) / d and its remainder, for hi < d (the quotient then fits 64 bits),
// one quotient bit at a time.
constexpr uint64_t DivideByShifting(uint64_t hi, uint64_t lo, uint64_t d, uint64_t* remainder) {
  uint64_t q = 0;
  for (int i = 0; i < 64; ++i) {
    const bool carry = (hi >> 63) != 0;  // the partial remainder has 65 bits
    hi = (hi << 1) | (lo >> 63);
    lo <<= 1;
    q <<= 1;
    if (carry || hi >= d) {
      hi -= d;
      q |= 1;
    }
  }
  *remainder = hi;
  return q;
}

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 Native128;  // a GNU extension, hence the mark
#endif

constexpr U128 Multiply(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
  const Native128 p = static_cast<Native128>(a) * b;
  return {static_cast<uint64_t>(p >> 64), static_cast<uint64_t>(p)};
#else
  return MultiplyByPieces(a, b);
#endif
}

constexpr uint64_t Divide(uint64_t hi, uint64_t lo, uint64_t d, uint64_t* remainder) {
#ifdef __SIZEOF_INT128__
  const Native128 n = (static_cast<Native128>(hi) << 64) | lo;
  *remainder = static_cast<uint64_t>(n % d);
  return static_cast<uint64_t>(n / d);
#else
  return DivideByShifting(hi, lo, d, remainder);
#endif
}

// Shifts (hi:lo) right by n bits (0 to 127); the bits shifted out are ORed into
// *sticky.
constexpr U128 ShiftRightSticky(U128 v, int n, bool* sticky) {
  if (n == 0) return v;
  if (n < 64) {
    *sticky |= (v.lo << (64 - n)) != 0;
    return {v.hi >> n, (v.lo >> n) | (v.hi << (64 - n))};
  }
  if (n == 64) {
    *sticky |= v.lo != 0;
    return {0, v.hi};
  }
  if (n < 128) {
    *sticky |= v.lo != 0 || (v.hi << (128 - n)) != 0;
    return {0, v.hi >> (n - 64)};
  }
  *sticky |= v.hi != 0 || v.lo != 0;
  return {0, 0};
}

constexpr int CountLeadingZeros(U128 v) {
  return v.hi != 0 ? std::countl_zero(v.hi) : 64 + std::countl_zero(v.lo);
}

constexpr U128 ShiftLeft(U128 v, int n) {  // 0 <= n < 128
  if (n == 0) return v;
  if (n < 64) return {(v.hi << n) | (v.lo >> (64 - n)), v.lo << n};
  return {v.lo << (n - 64), 0};
}

}  // namespace haldup::c_runtime::wide
