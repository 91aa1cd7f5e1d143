// The 64-bit division helpers that GCC calls for `/` and `%` on 64-bit
// integers on a 32-bit x86 target. The compiler's own library holds them as
// protected-mode code, which this run-time cannot use. Division by zero
// raises the processor's divide fault (INT 0), as a 32-bit division by zero
// does.
#include <cstdint>

namespace {

// n / d with the remainder in *remainder, for a divisor below 2^32: two
// 32-bit divisions (the high word first, then the remainder with the low
// word), each within DIV's range.
uint64_t DivideByWord(uint64_t n, uint32_t d, uint64_t* remainder) {
  uint32_t high = static_cast<uint32_t>(n >> 32);
  uint32_t low = static_cast<uint32_t>(n);
  uint32_t q_high = 0;
  if (high >= d) {
    q_high = high / d;
    high %= d;
  }
  uint32_t q_low, r;
  asm("divl %4" : "=a"(q_low), "=d"(r) : "a"(low), "d"(high), "rm"(d) : "cc");
  if (remainder) *remainder = r;
  return (static_cast<uint64_t>(q_high) << 32) | q_low;
}

uint64_t Divide(uint64_t n, uint64_t d, uint64_t* remainder) {
  if ((d >> 32) == 0) {
    uint32_t d32 = static_cast<uint32_t>(d);
    if (d32 == 0) {
      volatile uint32_t zero = 0;
      return static_cast<uint32_t>(n) / zero;
    }
    return DivideByWord(n, d32, remainder);
  }
  // A divisor of 2^32 or more: the quotient fits 32 bits; shift and
  // subtract, one bit of the quotient a step.
  if (n < d) {
    if (remainder) *remainder = n;
    return 0;
  }
  int shift = __builtin_clz(static_cast<uint32_t>(d >> 32)) - __builtin_clz(static_cast<uint32_t>(n >> 32));
  d <<= shift;
  uint64_t q = 0;
  for (int i = 0; i <= shift; ++i) {
    q <<= 1;
    if (n >= d) {
      n -= d;
      q |= 1;
    }
    d >>= 1;
  }
  if (remainder) *remainder = n;
  return q;
}

uint64_t Magnitude(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

}  // namespace

extern "C" {

uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder) { return Divide(n, d, remainder); }

uint64_t __udivdi3(uint64_t n, uint64_t d) { return Divide(n, d, nullptr); }

uint64_t __umoddi3(uint64_t n, uint64_t d) {
  uint64_t r;
  Divide(n, d, &r);
  return r;
}

// The quotient truncates toward zero; the remainder takes the dividend's sign.
int64_t __divdi3(int64_t n, int64_t d) {
  uint64_t q = Divide(Magnitude(n), Magnitude(d), nullptr);
  return static_cast<int64_t>((n < 0) != (d < 0) ? 0 - q : q);
}

int64_t __moddi3(int64_t n, int64_t d) {
  uint64_t r;
  Divide(Magnitude(n), Magnitude(d), &r);
  return static_cast<int64_t>(n < 0 ? 0 - r : r);
}

int64_t __divmoddi4(int64_t n, int64_t d, int64_t* remainder) {
  uint64_t r;
  uint64_t q = Divide(Magnitude(n), Magnitude(d), &r);
  if (remainder) *remainder = static_cast<int64_t>(n < 0 ? 0 - r : r);
  return static_cast<int64_t>((n < 0) != (d < 0) ? 0 - q : q);
}

}  // extern "C"
