#include "edition_c/runtime/extended.h"

#include <algorithm>
#include <cstring>

#include "edition_c/runtime/big_number.h"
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

namespace {

// The bits of the IEEE binary value nearest to x, with kFraction fraction
// bits and kExponentBits exponent bits, ties to even, denormals included;
// beyond the range an infinity. A NaN keeps the top of its payload and is
// quiet.
template <int kFraction, int kExponentBits>
uint64_t IeeeBits(const Extended& x) {
  constexpr int kPrecision = kFraction + 1;
  constexpr int64_t kIeeeBias = (int64_t{1} << (kExponentBits - 1)) - 1;
  constexpr uint64_t kMaxBiased = (uint64_t{1} << kExponentBits) - 1;
  const uint64_t sign = x.negative() ? uint64_t{1} << (kFraction + kExponentBits) : 0;
  const uint64_t infinity = sign | (kMaxBiased << kFraction);
  if (x.IsNan()) {
    const uint64_t payload = (x.significand() >> (64 - kPrecision)) & ((uint64_t{1} << (kFraction - 1)) - 1);
    return infinity | (uint64_t{1} << (kFraction - 1)) | payload;
  }
  if (x.IsInf()) return infinity;
  if (x.IsZero()) return sign;
  // Normalized: the leading bit at 63, of weight 2^power.
  const int zeros = std::countl_zero(x.significand());
  const uint64_t s = x.significand() << zeros;
  const int64_t power = ScaleOf(x) + 63 - zeros;
  // kPrecision bits are kept; below the normal range fewer, on the denormal grid.
  int64_t drop = 64 - kPrecision;
  int64_t biased = power + kIeeeBias;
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
    if (kept == (uint64_t{1} << kPrecision)) {
      kept >>= 1;
      ++biased;
    } else if (biased == 0 && kept == (uint64_t{1} << kFraction)) {
      biased = 1;
    }
  }
  if (biased >= static_cast<int64_t>(kMaxBiased)) return infinity;
  const uint64_t fraction = kept & ((uint64_t{1} << kFraction) - 1);
  return sign | (static_cast<uint64_t>(biased) << kFraction) | fraction;
}

// How long double is laid out: the x87 format, binary128 or binary64.
constexpr int kLongDoubleDigits = std::numeric_limits<long double>::digits;
static_assert(kLongDoubleDigits == 64 || kLongDoubleDigits == 113 || kLongDoubleDigits == 53,
              "long double is the x87 format, binary128 or binary64");

// The two 64-bit halves of a binary128 long double, whatever the byte order.
struct Halves {
  uint64_t high = 0;
  uint64_t low = 0;
};
[[maybe_unused]] Halves HalvesOf(long double v) {
  uint64_t words[2];
  std::memcpy(words, &v, sizeof words);
  return std::endian::native == std::endian::little ? Halves{words[1], words[0]} : Halves{words[0], words[1]};
}
[[maybe_unused]] long double FromHalves(Halves h) {
  uint64_t words[2];
  if (std::endian::native == std::endian::little) {
    words[0] = h.low;
    words[1] = h.high;
  } else {
    words[0] = h.high;
    words[1] = h.low;
  }
  long double v;
  std::memcpy(&v, words, sizeof v);
  return v;
}

}  // namespace

float Extended::ToFloat() const { return std::bit_cast<float>(static_cast<uint32_t>(IeeeBits<23, 8>(*this))); }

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
  if constexpr (kLongDoubleDigits == 64) {
    // The same format: the bits as they are; a NaN is the quiet one of its sign.
    uint64_t significand = significand_;
    if (IsNan()) significand = kIntegerBit | (kIntegerBit >> 1);
    long double v = 0;
    std::memcpy(&v, &significand, sizeof significand);
    std::memcpy(reinterpret_cast<unsigned char*>(&v) + sizeof significand, &sign_exponent_,
                sizeof sign_exponent_);
    return v;
  } else if constexpr (kLongDoubleDigits == 113) {
    // The same exponent range with a longer significand: every value is exact.
    // Denormals are denormals there too, 49 places further up the grid.
    const uint64_t sign = negative() ? uint64_t{1} << 63 : 0;
    if (IsNan()) return FromHalves({sign | (uint64_t{kMaxExponent} << 48) | (uint64_t{1} << 47), 0});
    if (IsInf()) return FromHalves({sign | (uint64_t{kMaxExponent} << 48), 0});
    const uint64_t fraction = exponent() == 0 ? significand_ : significand_ & ~kIntegerBit;
    // The 112 fraction bits are the 64 of the significand's place, moved up 49.
    return FromHalves({sign | (uint64_t{exponent()} << 48) | (fraction >> 15), fraction << 49});
  } else {
    return std::bit_cast<double>(IeeeBits<52, 11>(*this));
  }
}

Extended::Extended(long double v) {
  if constexpr (kLongDoubleDigits == 64) {
    uint64_t significand = 0;
    uint16_t sign_exponent = 0;
    std::memcpy(&significand, &v, sizeof significand);
    std::memcpy(&sign_exponent, reinterpret_cast<const unsigned char*>(&v) + sizeof significand,
                sizeof sign_exponent);
    *this = FromBits((sign_exponent & 0x8000) != 0, sign_exponent & 0x7FFF, significand);
    if (IsNan()) *this = negative() ? DefaultNan() : DefaultNan().Abs();
  } else if constexpr (kLongDoubleDigits == 113) {
    const Halves h = HalvesOf(v);
    const bool negative = (h.high >> 63) != 0;
    const auto exponent = static_cast<uint16_t>((h.high >> 48) & kMaxExponent);
    const uint64_t fraction_high = h.high & ((uint64_t{1} << 48) - 1);
    if (exponent == kMaxExponent) {
      *this = (fraction_high | h.low) != 0 ? (negative ? DefaultNan() : DefaultNan().Abs()) : Infinity(negative);
      return;
    }
    // The significand, 113 bits (the integer bit explicit), rounded once.
    Unrounded u;
    u.negative = negative;
    u.m = U128{(exponent != 0 ? uint64_t{1} << 48 : 0) | fraction_high, h.low};
    u.scale = int64_t{exponent == 0 ? 1 : exponent} - kBias - 112;
    *this = Round(u);
  } else {
    *this = Extended(static_cast<double>(v));
  }
}

// The decimal conversion: exact big-integer arithmetic, then one rounding.
namespace {

// The largest and smallest decimal exponents worth computing: 10^4933 is
// beyond the largest finite value, 10^-4952 below half the smallest denormal.
constexpr int64_t kDecimalOverflow = 4933;
constexpr int64_t kDecimalUnderflow = -4952;
// A chunk of digits is multiplied into the numerator at once: 10^9 < 2^32.
constexpr uint32_t kChunkFactor = 1000000000;

}  // namespace

namespace {
constinit BigNumber first_work_number;
constinit BigNumber second_work_number;
}  // namespace

BigNumber& FirstWorkNumber() { return first_work_number; }
BigNumber& SecondWorkNumber() { return second_work_number; }

DecimalReader::DecimalReader() { FirstWorkNumber().SetZero(); }

void DecimalReader::Flush() {
  if (chunk_factor_ > 1) FirstWorkNumber().MultiplyAdd(chunk_factor_, chunk_);
  chunk_ = 0;
  chunk_factor_ = 1;
}

void DecimalReader::Append(unsigned digit) {
  if (!nonzero_ && digit == 0) return;  // a leading zero
  nonzero_ = true;
  if (kept_ + zeros_ >= kMostDigits) {
    // Past every digit that can decide the rounding: only whether any is not 0.
    ++dropped_;
    dropped_nonzero_ = dropped_nonzero_ || digit != 0;
    return;
  }
  if (digit == 0) {
    ++zeros_;  // multiplied in only if a digit other than 0 follows
    return;
  }
  Put(digit);
}

void DecimalReader::Put(unsigned digit) {
  for (; zeros_ > 0; --zeros_, ++kept_) {
    if (chunk_factor_ == kChunkFactor) Flush();
    chunk_factor_ *= 10;
    chunk_ *= 10;
  }
  if (chunk_factor_ == kChunkFactor) Flush();
  chunk_factor_ *= 10;
  chunk_ = chunk_ * 10 + digit;
  ++kept_;
}

Extended DecimalReader::Finish(int64_t scale) {
  if (!nonzero_) return Extended{};
  if (dropped_nonzero_) {
    // The dropped digits as one digit 1 after the kept ones (and their zeros):
    // strictly between the same neighbours as the value itself.
    Put(1);
    scale -= 1;
  }
  Flush();
  // value = numerator x 10^exponent, the numerator with `digits` digits.
  const int64_t exponent = scale + zeros_ + dropped_;
  const int64_t digits = kept_;
  // value lies in [10^(digits - 1 + exponent), 10^(digits + exponent)).
  const int64_t magnitude = digits + exponent;
  if (magnitude - 1 >= kDecimalOverflow) {
    RaiseFlags(kOverflowFlag);
    return Extended::Infinity();
  }
  if (magnitude <= kDecimalUnderflow) return Extended{};
  // 10^exponent = 5^exponent x 2^exponent: the power of two goes to the scale.
  BigNumber& numerator = FirstWorkNumber();
  BigNumber& denominator = SecondWorkNumber();
  denominator.Set(1);
  if (exponent >= 0) {
    numerator.MultiplyByPowerOfFive(exponent);
  } else {
    denominator.MultiplyByPowerOfFive(-exponent);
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
  u.scale = exponent - k;
  return Round(u);
}

Extended Extended::FromDecimal(std::string_view digits, int64_t scale) {
  DecimalReader reader;
  for (const char c : digits) reader.Append(static_cast<unsigned>(c - '0'));
  return reader.Finish(scale);
}

}  // namespace haldup::c_runtime
