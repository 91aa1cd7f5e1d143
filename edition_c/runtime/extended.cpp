#include "edition_c/runtime/extended.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "edition_c/runtime/wide_integers.h"

namespace haldup::c_runtime {
namespace {

using wide::U128;

// The sticky flags of the run (a run is one thread).
unsigned raised_flags = 0;

// An exact (or sticky) intermediate result: (m + a fraction that is nonzero
// when sticky) x 2^scale.
struct Unrounded {
  bool negative = false;
  int64_t scale = 0;
  U128 m;
  bool sticky = false;
};

// The value of a finite operand as significand x 2^scale, with scale the
// exponent of the significand's lowest bit (a denormal has exponent 1's scale).
int64_t ScaleOf(Extended x) {
  const int e = x.exponent() == 0 ? 1 : x.exponent();
  return int64_t{e} - Extended::kBias - 63;
}

// Rounds to 64 bits, to nearest, ties to even, on the denormal grid below the
// normal range; an infinity and the overflow flag above it.
Extended Round(Unrounded u) {
  if (u.m.hi == 0 && u.m.lo == 0) {
    // A sticky remainder never stands alone: the callers keep the leading bits.
    return Extended::FromBits(u.negative, 0, 0);
  }
  // Normalize: the leading bit to bit 127, so the significand is m.hi.
  const int zeros = wide::CountLeadingZeros(u.m);
  u.m = wide::ShiftLeft(u.m, zeros);
  u.scale -= zeros;
  // The leading bit's weight is 2^(scale + 127); a normal number's biased
  // exponent is that power plus the bias.
  int64_t biased = u.scale + 127 + Extended::kBias;
  if (biased <= 0) {
    // A denormal: the integer bit's weight is fixed at exponent 1's.
    const int64_t shift = 1 - biased;
    u.m = wide::ShiftRightSticky(u.m, static_cast<int>(std::min<int64_t>(shift, 128)), &u.sticky);
    biased = 0;
  }
  uint64_t s = u.m.hi;
  const uint64_t rest = u.m.lo;
  constexpr uint64_t kHalf = uint64_t{1} << 63;
  const bool up = rest > kHalf || (rest == kHalf && (u.sticky || (s & 1) != 0));
  if (up) {
    ++s;
    if (s == 0) {  // 0xFFFF...F + 1: the significand becomes 1000...0, one binade up
      s = Extended::kIntegerBit;
      ++biased;
    } else if (biased == 0 && s == Extended::kIntegerBit) {
      biased = 1;  // a denormal rounded up into the normal range
    }
  }
  if (biased >= Extended::kMaxExponent) {
    RaiseFlags(kOverflowFlag);
    return Extended::Infinity(u.negative);
  }
  return Extended::FromBits(u.negative, static_cast<uint16_t>(biased), s);
}

Extended QuietNan(Extended a, Extended b) {
  // A signalling NaN (quiet bit clear) is an invalid operand.
  const uint64_t kQuiet = Extended::kIntegerBit >> 1;
  if ((a.IsNan() && (a.significand() & kQuiet) == 0) ||
      (b.IsNan() && (b.significand() & kQuiet) == 0)) {
    RaiseFlags(kInvalidFlag);
  }
  const Extended n = a.IsNan() ? a : b;
  return Extended::FromBits(n.negative(), n.exponent(), n.significand() | kQuiet);
}

Extended Invalid() {
  RaiseFlags(kInvalidFlag);
  return Extended::DefaultNan();
}

// Compares magnitudes of two finite numbers or infinities: -1, 0, 1.
int CompareMagnitude(Extended a, Extended b) {
  if (a.exponent() != b.exponent()) return a.exponent() < b.exponent() ? -1 : 1;
  if (a.significand() != b.significand()) return a.significand() < b.significand() ? -1 : 1;
  return 0;
}

}  // namespace

unsigned TakeFlags() {
  const unsigned f = raised_flags;
  raised_flags = 0;
  return f;
}

void ClearFlags() { raised_flags = 0; }

void RaiseFlags(unsigned flags) { raised_flags |= flags; }

Extended operator+(Extended a, Extended b) {
  if (a.IsNan() || b.IsNan()) return QuietNan(a, b);
  if (a.IsInf() || b.IsInf()) {
    if (a.IsInf() && b.IsInf() && a.negative() != b.negative()) return Invalid();
    return a.IsInf() ? a : b;
  }
  if (a.IsZero() && b.IsZero()) {
    // -0 + -0 is -0; every other sum of zeros is +0 when rounding to nearest.
    return Extended::FromBits(a.negative() && b.negative(), 0, 0);
  }
  if (a.IsZero()) return b;
  if (b.IsZero()) return a;
  // a is the larger in magnitude.
  if (CompareMagnitude(a, b) < 0) std::swap(a, b);
  const int64_t scale_a = ScaleOf(a);
  const int64_t gap = scale_a - ScaleOf(b);
  // Both significands as the top halves of 128 bits; b's slides right by the
  // gap, its lost bits kept as a sticky bit in the lowest place (64 bits below
  // the significand leave room enough for that to round correctly).
  const U128 ma{a.significand(), 0};
  bool lost = false;
  U128 mb = wide::ShiftRightSticky(U128{b.significand(), 0}, static_cast<int>(std::min<int64_t>(gap, 128)),
                                   &lost);
  if (lost) mb.lo |= 1;
  Unrounded u;
  u.negative = a.negative();
  u.scale = scale_a - 64;
  if (a.negative() == b.negative()) {
    const uint64_t lo = ma.lo + mb.lo;
    const uint64_t carry = lo < ma.lo ? 1 : 0;
    uint64_t hi = ma.hi + mb.hi + carry;
    const bool overflow = hi < ma.hi || (carry != 0 && hi == ma.hi);
    u.m = U128{hi, lo};
    if (overflow) {  // a 129-bit sum: one bit to the right
      bool dropped = false;
      u.m = wide::ShiftRightSticky(u.m, 1, &dropped);
      u.m.lo |= dropped ? 1 : 0;
      u.m.hi |= uint64_t{1} << 63;
      ++u.scale;
    }
  } else {
    const uint64_t borrow = ma.lo < mb.lo ? 1 : 0;
    u.m = U128{ma.hi - mb.hi - borrow, ma.lo - mb.lo};
    if (u.m.hi == 0 && u.m.lo == 0) return Extended{};  // x - x is +0
  }
  return Round(u);
}

Extended operator*(Extended a, Extended b) {
  const bool negative = a.negative() != b.negative();
  if (a.IsNan() || b.IsNan()) return QuietNan(a, b);
  if (a.IsInf() || b.IsInf()) {
    if (a.IsZero() || b.IsZero()) return Invalid();
    return Extended::Infinity(negative);
  }
  if (a.IsZero() || b.IsZero()) return Extended::FromBits(negative, 0, 0);
  Unrounded u;
  u.negative = negative;
  u.m = wide::Multiply(a.significand(), b.significand());
  u.scale = ScaleOf(a) + ScaleOf(b);
  return Round(u);
}

Extended operator/(Extended a, Extended b) {
  const bool negative = a.negative() != b.negative();
  if (a.IsNan() || b.IsNan()) return QuietNan(a, b);
  if (a.IsInf()) return b.IsInf() ? Invalid() : Extended::Infinity(negative);
  if (b.IsInf()) return Extended::FromBits(negative, 0, 0);
  if (b.IsZero()) {
    if (a.IsZero()) return Invalid();
    RaiseFlags(kDivideByZeroFlag);
    return Extended::Infinity(negative);
  }
  if (a.IsZero()) return Extended::FromBits(negative, 0, 0);
  // Both significands normalized (a denormal's leading bit to the top).
  const int za = std::countl_zero(a.significand());
  const int zb = std::countl_zero(b.significand());
  const uint64_t n = a.significand() << za;
  const uint64_t d = b.significand() << zb;
  // n x 2^64 / d has 64 or 65 bits: the first quotient digit is 1 when n >= d.
  uint64_t remainder = 0;
  const bool high_one = n >= d;
  const uint64_t q1 = wide::Divide(high_one ? n - d : n, 0, d, &remainder);
  // The next 64 quotient bits, and whether anything remains (the sticky bit).
  const uint64_t q2 = wide::Divide(remainder, 0, d, &remainder);
  Unrounded u;
  u.negative = negative;
  u.m = U128{q1, q2};
  u.sticky = remainder != 0;
  // value = (n / d) x 2^(scale_a - za - scale_b + zb); the quotient's bits
  // have weights 2^0 (q1's top is 2^-1... when n < d) down to 2^-128.
  u.scale = (ScaleOf(a) - za) - (ScaleOf(b) - zb) - 128;
  if (high_one) {
    // The leading 1 stands above q1: shift one place right to make room.
    bool dropped = false;
    u.m = wide::ShiftRightSticky(u.m, 1, &dropped);
    u.sticky |= dropped;
    u.m.hi |= uint64_t{1} << 63;
    ++u.scale;
  }
  return Round(u);
}

bool operator==(Extended a, Extended b) {
  if (a.IsNan() || b.IsNan()) {
    // A signalling NaN is invalid even for the quiet comparison.
    const uint64_t kQuiet = Extended::kIntegerBit >> 1;
    if ((a.IsNan() && (a.significand() & kQuiet) == 0) ||
        (b.IsNan() && (b.significand() & kQuiet) == 0)) {
      RaiseFlags(kInvalidFlag);
    }
    return false;
  }
  if (a.IsZero() && b.IsZero()) return true;
  return a.negative() == b.negative() && CompareMagnitude(a, b) == 0;
}

namespace {
// -1, 0, 1 for ordered a and b.
int CompareOrdered(Extended a, Extended b) {
  if (a.IsZero() && b.IsZero()) return 0;
  if (a.negative() != b.negative()) return a.negative() ? -1 : 1;
  const int m = CompareMagnitude(a, b);
  return a.negative() ? -m : m;
}
}  // namespace

bool operator<(Extended a, Extended b) {
  if (a.IsNan() || b.IsNan()) {
    RaiseFlags(kInvalidFlag);
    return false;
  }
  return CompareOrdered(a, b) < 0;
}

bool operator<=(Extended a, Extended b) {
  if (a.IsNan() || b.IsNan()) {
    RaiseFlags(kInvalidFlag);
    return false;
  }
  return CompareOrdered(a, b) <= 0;
}

float Extended::ToFloat() const {
  const uint32_t sign = negative() ? 0x80000000u : 0;
  if (IsNan()) return std::bit_cast<float>(sign | 0x7FC00000u | static_cast<uint32_t>((significand_ >> 40) & 0x3FFFFF));
  if (IsInf()) return std::bit_cast<float>(sign | 0x7F800000u);
  if (IsZero()) return std::bit_cast<float>(sign);
  // Normalized: the leading bit at 63, of weight 2^power.
  const int zeros = std::countl_zero(significand_);
  const uint64_t s = significand_ << zeros;
  int64_t power = ScaleOf(*this) + 63 - zeros;
  // A single keeps 24 bits; below 2^-126 fewer, on the denormal grid of 2^-149.
  int64_t drop = 40;
  int64_t biased = power + 127;
  if (biased <= 0) {
    drop += 1 - biased;
    biased = 0;
  }
  uint64_t kept;
  bool up;
  if (drop >= 64) {
    // Everything below the grid: at most half of its smallest step.
    kept = 0;
    up = drop == 64 && s > (uint64_t{1} << 63);  // more than half (s has bit 63 set)
  } else {
    kept = s >> drop;
    const uint64_t rest = s << (64 - drop);
    constexpr uint64_t kHalf = uint64_t{1} << 63;
    up = rest > kHalf || (rest == kHalf && (kept & 1) != 0);
  }
  if (up) {
    ++kept;
    if (kept == (uint64_t{1} << 24)) {
      kept >>= 1;
      ++biased;
    } else if (biased == 0 && kept == (uint64_t{1} << 23)) {
      biased = 1;
    }
  }
  if (biased >= 255) return std::bit_cast<float>(sign | 0x7F800000u);
  const auto fraction = static_cast<uint32_t>(kept & 0x7FFFFF);
  return std::bit_cast<float>(sign | (static_cast<uint32_t>(biased) << 23) | fraction);
}

Extended Extended::RoundToWhole() const {
  if (!IsFinite() || IsZero()) return *this;
  const int64_t unbiased = int64_t{exponent()} - kBias;  // the integer bit's power
  if (unbiased >= 63) return *this;  // no fraction bits
  if (unbiased < -1) return FromBits(negative(), 0, 0);  // below one half
  if (unbiased == -1) {
    // 0.5 to 1: exactly one half is a tie, to the even 0.
    if (significand_ == kIntegerBit) return FromBits(negative(), 0, 0);
    return negative() ? Extended(-1) : Extended(1);
  }
  const int fraction_bits = static_cast<int>(63 - unbiased);  // 1 to 63
  const uint64_t whole = significand_ >> fraction_bits;
  const uint64_t rest = significand_ & ((uint64_t{1} << fraction_bits) - 1);
  const uint64_t half = uint64_t{1} << (fraction_bits - 1);
  const bool up = rest > half || (rest == half && (whole & 1) != 0);
  const uint64_t rounded = whole + (up ? 1 : 0);  // below 2^63: no overflow
  const Extended r(rounded);
  return negative() ? -r : r;
}

Extended Extended::TruncateToWhole() const {
  if (!IsFinite() || IsZero()) return *this;
  const int64_t unbiased = int64_t{exponent()} - kBias;
  if (unbiased >= 63) return *this;
  if (unbiased < 0) return FromBits(negative(), 0, 0);
  const int fraction_bits = static_cast<int>(63 - unbiased);
  return FromBits(negative(), exponent(), significand_ & ~((uint64_t{1} << fraction_bits) - 1));
}

bool Extended::WholeToInt64(int64_t* out) const {
  if (IsZero()) {
    *out = 0;
    return true;
  }
  if (!IsFinite()) return false;
  const int64_t unbiased = int64_t{exponent()} - kBias;
  if (unbiased < 0 || unbiased > 63) return false;
  const int fraction_bits = static_cast<int>(63 - unbiased);
  if (fraction_bits > 0 && (significand_ & ((uint64_t{1} << fraction_bits) - 1)) != 0) return false;
  const uint64_t magnitude = significand_ >> fraction_bits;
  if (negative()) {
    if (magnitude > (uint64_t{1} << 63)) return false;
    *out = static_cast<int64_t>(0 - magnitude);
  } else {
    if (magnitude >= (uint64_t{1} << 63)) return false;
    *out = static_cast<int64_t>(magnitude);
  }
  return true;
}

long double Extended::ToLongDouble() const {
  if (IsNan()) return negative() ? -NAN : NAN;
  if (IsInf()) return negative() ? -HUGE_VALL : HUGE_VALL;
  const long double m = std::ldexp(static_cast<long double>(significand_), static_cast<int>(ScaleOf(*this)));
  return negative() ? -m : m;
}

Extended::Extended(long double v) {
  if (std::isnan(v)) {
    *this = std::signbit(v) ? DefaultNan() : DefaultNan().Abs();
    return;
  }
  if (std::isinf(v)) {
    *this = Infinity(v < 0);
    return;
  }
  if (v == 0) {
    *this = FromBits(std::signbit(v), 0, 0);
    return;
  }
  int e = 0;
  const long double m = std::frexp(std::fabs(v), &e);  // 0.5 <= m < 1
  // The top 64 bits, rounded to nearest even by the current (nearest) mode.
  const long double scaled = std::nearbyint(std::ldexp(m, 64));
  U128 bits;
  if (scaled >= std::ldexp(1.0L, 64)) {
    bits = U128{0, uint64_t{1} << 63};
    ++e;
  } else {
    bits = U128{0, static_cast<uint64_t>(scaled)};
  }
  Unrounded u;
  u.negative = std::signbit(v);
  u.m = bits;
  u.scale = int64_t{e} - 64;
  *this = Round(u);
}

// The decimal conversion: exact big-integer arithmetic, then one rounding.
namespace {

// An unsigned big integer, 32-bit limbs, least significant first.
class BigNumber {
 public:
  bool IsZero() const { return limbs_.empty(); }
  void MultiplyAdd(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (uint32_t& limb : limbs_) {
      const uint64_t p = uint64_t{limb} * factor + carry;
      limb = static_cast<uint32_t>(p);
      carry = p >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
  }
  void MultiplyByPowerOfTen(int64_t power) {
    while (power >= 9) {
      MultiplyAdd(1000000000u, 0);
      power -= 9;
    }
    static constexpr uint32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                           100000000};
    if (power > 0) MultiplyAdd(kPowers[power], 0);
  }
  int64_t BitLength() const {
    if (limbs_.empty()) return 0;
    return static_cast<int64_t>(limbs_.size()) * 32 - std::countl_zero(limbs_.back());
  }
  void ShiftLeft(int64_t bits) {
    if (limbs_.empty() || bits == 0) return;
    const auto whole = static_cast<size_t>(bits / 32);
    const int part = static_cast<int>(bits % 32);
    limbs_.insert(limbs_.begin(), whole, 0);
    if (part != 0) {
      uint32_t carry = 0;
      for (size_t i = whole; i < limbs_.size(); ++i) {
        const uint32_t next = limbs_[i] >> (32 - part);
        limbs_[i] = (limbs_[i] << part) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
  }
  // -1, 0, 1 comparing this with other x 2^shift.
  int CompareShifted(const BigNumber& other, int64_t shift) const {
    const int64_t mine = BitLength();
    const int64_t theirs = other.IsZero() ? 0 : other.BitLength() + shift;
    if (mine != theirs) return mine < theirs ? -1 : 1;
    for (int64_t bit = mine - 1; bit >= 0;) {
      // Compare 32 bits at a time, aligned to this number's limbs.
      const uint32_t a = Bits32(bit);
      const uint32_t b = other.Bits32(bit - shift);
      if (a != b) return a < b ? -1 : 1;
      bit -= 32;
    }
    return 0;
  }
  // this -= other x 2^shift (this >= other x 2^shift).
  void SubtractShifted(const BigNumber& other, int64_t shift) {
    int64_t borrow = 0;
    for (size_t i = 0; i < limbs_.size(); ++i) {
      const int64_t top = static_cast<int64_t>(i) * 32 + 31;
      const int64_t d = int64_t{limbs_[i]} - int64_t{other.Bits32(top - shift)} - borrow;
      borrow = d < 0 ? 1 : 0;
      limbs_[i] = static_cast<uint32_t>(d);
    }
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

 private:
  // The 32 bits whose highest is `top` (bits below 0 or beyond the number: 0).
  uint32_t Bits32(int64_t top) const {
    uint32_t v = 0;
    const int64_t low = top - 31;
    for (int64_t limb = std::max<int64_t>(low, 0) / 32; limb <= top / 32 && top >= 0; ++limb) {
      if (static_cast<size_t>(limb) >= limbs_.size()) break;
      const uint64_t word = limbs_[static_cast<size_t>(limb)];
      const int64_t at = limb * 32 - low;  // where the limb's bit 0 lands in v
      if (at >= 0) {
        if (at < 32) v |= static_cast<uint32_t>(word << at);
      } else if (at > -32) {
        v |= static_cast<uint32_t>(word >> -at);
      }
    }
    return v;
  }

  std::vector<uint32_t> limbs_;
};

// The largest and smallest decimal exponents worth computing: 10^4933 is
// beyond the largest finite value, 10^-4952 below half the smallest denormal.
constexpr int64_t kDecimalOverflow = 4933;
constexpr int64_t kDecimalUnderflow = -4952;

}  // namespace

Extended Extended::FromDecimal(std::string_view digits, int64_t scale) {
  size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return Extended{};
  digits.remove_prefix(first);
  const size_t last = digits.find_last_not_of('0');
  scale += static_cast<int64_t>(digits.size() - 1 - last);
  digits = digits.substr(0, last + 1);
  // value lies in [10^(n - 1 + scale), 10^(n + scale)).
  const int64_t magnitude = static_cast<int64_t>(digits.size()) + scale;
  if (magnitude - 1 >= kDecimalOverflow) {
    RaiseFlags(kOverflowFlag);
    return Infinity();
  }
  if (magnitude <= kDecimalUnderflow) return Extended{};

  BigNumber numerator;
  size_t i = 0;
  while (i < digits.size()) {
    uint32_t chunk = 0;
    uint32_t factor = 1;
    for (int k = 0; k < 9 && i < digits.size(); ++k, ++i) {
      chunk = chunk * 10 + static_cast<uint32_t>(digits[i] - '0');
      factor *= 10;
    }
    numerator.MultiplyAdd(factor, chunk);
  }
  BigNumber denominator;
  denominator.MultiplyAdd(1, 1);
  if (scale >= 0) {
    numerator.MultiplyByPowerOfTen(scale);
  } else {
    denominator.MultiplyByPowerOfTen(-scale);
  }
  // Quotient bits: numerator x 2^k / denominator with 66 to 68 bits.
  const int64_t k = 67 - (numerator.BitLength() - denominator.BitLength());
  if (k > 0) numerator.ShiftLeft(k);
  const int64_t d_shift = k < 0 ? -k : 0;
  U128 q;
  for (int bit = 68; bit >= 0; --bit) {
    q = wide::ShiftLeft(q, 1);
    if (numerator.CompareShifted(denominator, d_shift + bit) >= 0) {
      numerator.SubtractShifted(denominator, d_shift + bit);
      q.lo |= 1;
    }
  }
  Unrounded u;
  u.m = q;
  u.sticky = !numerator.IsZero();
  u.scale = -k;
  return Round(u);
}

}  // namespace haldup::c_runtime
