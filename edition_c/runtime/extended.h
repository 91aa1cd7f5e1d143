// Extended: floating-point numbers with a 64-bit significand, computed with
// integers alone, so that edition C's arithmetic gives the same bits on every
// CPU.
//
// The format is that of the x87 unit's extended precision: a sign, a 15-bit
// exponent biased by 16383 and a 64-bit significand whose top bit (the integer
// bit) is explicit, with denormals, infinities and NaNs. Every operation gives
// the bits that unit gives, set to round to nearest with a 64-bit significand:
// - add, subtract, multiply and divide are computed exactly (products through
//   128 bits, quotients by 128 / 64-bit division with a sticky bit for the
//   remainder) and rounded once to 64 bits, ties to even, denormals included;
//   a result beyond the range is an infinity and raises the overflow flag;
// - an infinity minus itself, zero times an infinity, 0 / 0 and an infinity
//   divided by one are invalid (the flag, and a NaN); x / 0 for any other x
//   raises division by zero and gives an infinity;
// - the ordering comparisons (<, <=, >, >=) raise the invalid flag when either
//   side is a NaN, as the unit's ordered comparison does; == and != do not;
// - ToFloat rounds to single precision once, ties to even, denormals included.
// The flags are sticky, one set per thread, as the unit's status word is:
// TakeFlags reads and clears them. NaN payloads are not reproduced; a NaN stays
// a NaN. Only the encodings the unit itself produces are taken as operands
// (no unnormals, no pseudo-denormals).
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string_view>

namespace haldup::c_runtime {

// The sticky exception flags, as bits of TakeFlags' result.
enum ExtendedFlag : unsigned {
  kInvalidFlag = 1,
  kDivideByZeroFlag = 2,
  kOverflowFlag = 4,
};

class Extended {
 public:
  static constexpr int kBias = 16383;
  static constexpr uint16_t kMaxExponent = 0x7FFF;  // infinities and NaNs
  static constexpr uint64_t kIntegerBit = uint64_t{1} << 63;

  constexpr Extended() = default;  // +0
  // Every integer up to 64 bits is exact.
  template <std::integral I>
  constexpr Extended(I v) {  // NOLINT: numbers mix with integers as in any arithmetic
    if (v == 0) return;
    uint64_t magnitude;
    if constexpr (std::is_signed_v<I>) {
      sign_exponent_ = v < 0 ? 0x8000 : 0;
      magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    } else {
      magnitude = static_cast<uint64_t>(v);
    }
    const int zeros = std::countl_zero(magnitude);
    significand_ = magnitude << zeros;
    sign_exponent_ |= static_cast<uint16_t>(kBias + 63 - zeros);
  }
  // Single and double precision values are exact.
  constexpr Extended(float v) : Extended(static_cast<double>(v)) {}  // NOLINT
  constexpr Extended(double v);                                      // NOLINT
  // A long double rounded to 64 bits, ties to even; exact where long double is
  // the x87 format or binary128 (a convenience for literals and tests).
  Extended(long double v);  // NOLINT

  static constexpr Extended FromBits(bool negative, uint16_t exponent, uint64_t significand) {
    Extended x;
    x.sign_exponent_ = static_cast<uint16_t>((negative ? 0x8000 : 0) | (exponent & 0x7FFF));
    x.significand_ = significand;
    return x;
  }
  static constexpr Extended Infinity(bool negative = false) {
    return FromBits(negative, kMaxExponent, kIntegerBit);
  }
  // The NaN that an invalid operation gives ("indefinite").
  static constexpr Extended DefaultNan() {
    return FromBits(true, kMaxExponent, kIntegerBit | (kIntegerBit >> 1));
  }

  constexpr bool negative() const { return (sign_exponent_ & 0x8000) != 0; }
  constexpr uint16_t exponent() const { return sign_exponent_ & 0x7FFF; }
  constexpr uint64_t significand() const { return significand_; }
  constexpr bool IsNan() const { return exponent() == kMaxExponent && (significand_ << 1) != 0; }
  constexpr bool IsInf() const { return exponent() == kMaxExponent && (significand_ << 1) == 0; }
  constexpr bool IsZero() const { return exponent() == 0 && significand_ == 0; }
  constexpr bool IsFinite() const { return exponent() != kMaxExponent; }

  constexpr Extended operator-() const {
    Extended x = *this;
    x.sign_exponent_ ^= 0x8000;
    return x;
  }
  constexpr Extended Abs() const {
    Extended x = *this;
    x.sign_exponent_ &= 0x7FFF;
    return x;
  }

  friend Extended operator+(Extended a, Extended b);
  friend Extended operator-(Extended a, Extended b) { return a + -b; }
  friend Extended operator*(Extended a, Extended b);
  friend Extended operator/(Extended a, Extended b);
  Extended& operator+=(Extended b) { return *this = *this + b; }
  Extended& operator-=(Extended b) { return *this = *this - b; }
  Extended& operator*=(Extended b) { return *this = *this * b; }
  Extended& operator/=(Extended b) { return *this = *this / b; }

  friend bool operator==(Extended a, Extended b);
  friend bool operator<(Extended a, Extended b);
  friend bool operator<=(Extended a, Extended b);
  friend bool operator>(Extended a, Extended b) { return b < a; }
  friend bool operator>=(Extended a, Extended b) { return b <= a; }

  // Rounded to single precision, to nearest, ties to even; beyond the range an
  // infinity (no flag: the store that calls this reports it).
  float ToFloat() const;
  // The nearest whole number, ties to even (2.5 gives 2, 3.5 gives 4); exact,
  // raises no flag. Infinities and NaNs stay as they are.
  Extended RoundToWhole() const;
  // The whole part, toward zero.
  Extended TruncateToWhole() const;
  // The value as an integer when it is a whole number within int64_t, else
  // nothing is written and the result is false.
  bool WholeToInt64(int64_t* out) const;
  // The value as the nearest long double (exact where long double has a
  // 64-bit significand or more), for writing numbers that are not whole.
  long double ToLongDouble() const;
  explicit operator long double() const { return ToLongDouble(); }
  explicit operator double() const { return static_cast<double>(ToLongDouble()); }
  // Toward zero, as a C cast of a value within the integer's range; beyond
  // int64_t (or a NaN) the x87 unit's "integer indefinite", INT64_MIN.
  template <std::integral I>
  explicit operator I() const {
    int64_t whole = 0;
    if (!TruncateToWhole().WholeToInt64(&whole)) whole = std::numeric_limits<int64_t>::min();
    return static_cast<I>(whole);
  }

  // digits (decimal, at least one) x 10^scale, correctly rounded to 64 bits,
  // ties to even, denormals included; beyond the range an infinity, with the
  // overflow flag, as the C library's decimal conversion does (DecimalReader).
  static Extended FromDecimal(std::string_view digits, int64_t scale);

 private:
  uint64_t significand_ = 0;
  uint16_t sign_exponent_ = 0;
};

// A decimal number given one digit at a time, converted once: the digits, as
// the integer they spell, x 10^scale, correctly rounded to 64 bits, ties to
// even, denormals included; beyond the range an infinity, with the overflow
// flag. Any number of digits is taken in fixed storage: past the most that any
// value halfway between two neighbours of the format can have (11515), the
// digits only tell whether more than zeros follow, which rounds the same. It
// works in the run's work numbers (big_number.h): one reader at a time.
class DecimalReader {
 public:
  DecimalReader();
  void Append(unsigned digit);  // 0 to 9
  // The value; the reader is spent.
  Extended Finish(int64_t scale);

  // The significant digits kept exactly.
  static constexpr int64_t kMostDigits = 11520;

 private:
  void Put(unsigned digit);  // a digit other than 0, after the zeros held back
  void Flush();

  bool nonzero_ = false;  // a digit other than 0 has come
  uint32_t chunk_ = 0;    // digits not yet in the numerator, and 10^their count
  uint32_t chunk_factor_ = 1;
  int64_t kept_ = 0;           // significant digits in the numerator or the chunk
  int64_t zeros_ = 0;          // zeros after them, not yet multiplied in
  int64_t dropped_ = 0;        // digits past kMostDigits
  bool dropped_nonzero_ = false;
};

// The flags raised since the last call, cleared by it (ExtendedFlag bits).
unsigned TakeFlags();
void ClearFlags();
// Raises flags as an operation would (for conversions outside this type).
void RaiseFlags(unsigned flags);

constexpr Extended::Extended(double v) {
  const auto bits = std::bit_cast<uint64_t>(v);
  const bool negative = (bits >> 63) != 0;
  const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  uint16_t e = 0;
  uint64_t s = 0;
  if (exponent == 0x7FF) {
    e = kMaxExponent;
    // A NaN keeps its payload's top bits and becomes quiet.
    s = kIntegerBit | (fraction << 11) | (fraction != 0 ? kIntegerBit >> 1 : 0);
  } else if (exponent != 0) {
    e = static_cast<uint16_t>(exponent - 1023 + kBias);
    s = kIntegerBit | (fraction << 11);
  } else if (fraction != 0) {  // a denormal double is a normal extended number
    const int zeros = std::countl_zero(fraction);  // 12 or more
    s = fraction << zeros;
    e = static_cast<uint16_t>(-1022 - (zeros - 11) + kBias);
  }
  *this = FromBits(negative, e, s);
}

}  // namespace haldup::c_runtime

// The limits of the format, as for the built-in floating-point types.
template <>
class std::numeric_limits<haldup::c_runtime::Extended> {
  using Extended = haldup::c_runtime::Extended;

 public:
  static constexpr bool is_specialized = true;
  static constexpr bool is_iec559 = false;  // the explicit integer bit
  static constexpr bool has_infinity = true;
  static constexpr bool has_quiet_NaN = true;
  static constexpr int digits = 64;
  static constexpr int max_exponent = 16384;
  static constexpr int min_exponent = -16381;
  static constexpr Extended infinity() { return Extended::Infinity(); }
  static constexpr Extended quiet_NaN() { return Extended::DefaultNan().Abs(); }
  static constexpr Extended max() { return Extended::FromBits(false, 0x7FFE, ~uint64_t{0}); }
  static constexpr Extended lowest() { return Extended::FromBits(true, 0x7FFE, ~uint64_t{0}); }
  static constexpr Extended min() { return Extended::FromBits(false, 1, Extended::kIntegerBit); }
  static constexpr Extended denorm_min() { return Extended::FromBits(false, 0, 1); }
};
