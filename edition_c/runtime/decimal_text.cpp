#include "edition_c/runtime/decimal_text.h"

#include <bit>
#include <cstdint>

#include "edition_c/runtime/big_number.h"

namespace haldup::c_runtime {
namespace {

constexpr int kDigits = 7;
constexpr uint32_t kLowest = 1000000;    // 10^(kDigits - 1)
constexpr uint32_t kBeyond = 10000000;   // 10^kDigits
// log10(2) x 2^32, rounded: close enough for a first guess at a decimal
// exponent of the whole range, which the division then checks.
constexpr int64_t kLog10Of2 = 1292913986;
// The fixed-point form is taken for decimal exponents from -4 to 6.
constexpr int kLowestFixed = -4;

char* Put(char* p, const char* text) {
  while (*text != '\0') *p++ = *text++;
  return p;
}

// floor(value / 10^(exponent - 6)) for value = significand x 2^power, with the
// remainder's rounding: the quotient rounded to nearest, ties to even.
uint32_t RoundedDigits(uint64_t significand, int64_t power, int64_t exponent, uint32_t* floor_quotient) {
  BigNumber& numerator = FirstWorkNumber();
  BigNumber& denominator = SecondWorkNumber();
  // value / 10^(exponent - 6) = significand x 2^twos x 5^fives.
  const int64_t fives = kDigits - 1 - exponent;
  const int64_t twos = power + fives;
  numerator.Set(significand);
  denominator.Set(1);
  if (twos > 0) numerator.ShiftLeft(twos);
  if (twos < 0) denominator.ShiftLeft(-twos);
  if (fives > 0) numerator.MultiplyByPowerOfFive(fives);
  if (fives < 0) denominator.MultiplyByPowerOfFive(-fives);
  // A quotient below 10^8 < 2^27, bit by bit.
  uint32_t q = 0;
  for (int bit = 27; bit >= 0; --bit) {
    if (numerator.CompareShifted(denominator, bit) >= 0) {
      numerator.SubtractShifted(denominator, bit);
      q |= uint32_t{1} << bit;
    }
  }
  *floor_quotient = q;
  // Twice the remainder against the denominator: above half, or half with an
  // odd quotient, rounds up.
  numerator.ShiftLeft(1);
  const int half = numerator.CompareShifted(denominator, 0);
  return half > 0 || (half == 0 && (q & 1) != 0) ? q + 1 : q;
}

}  // namespace

size_t GeneralText(Extended x, char* out) {
  char* p = out;
  if (x.negative()) *p++ = '-';
  if (x.IsNan()) return static_cast<size_t>(Put(p, "nan") - out);
  if (x.IsInf()) return static_cast<size_t>(Put(p, "inf") - out);
  if (x.IsZero()) return static_cast<size_t>(Put(p, "0") - out);

  const uint64_t significand = x.significand();
  const int64_t power = int64_t{x.exponent() == 0 ? 1 : x.exponent()} - Extended::kBias - 63;
  // The value lies in [2^top, 2^(top + 1)): its decimal exponent is about
  // top x log10(2), and one of its neighbours otherwise.
  const int64_t top = power + 63 - std::countl_zero(significand);
  int64_t exponent = (top * kLog10Of2) >> 32;
  uint32_t floor_quotient = 0;
  uint32_t digits = RoundedDigits(significand, power, exponent, &floor_quotient);
  while (floor_quotient >= kBeyond) {
    ++exponent;
    digits = RoundedDigits(significand, power, exponent, &floor_quotient);
  }
  while (floor_quotient < kLowest) {
    --exponent;
    digits = RoundedDigits(significand, power, exponent, &floor_quotient);
  }
  if (digits == kBeyond) {  // 9999999.5 and the like round up to the next decade
    digits = kLowest;
    ++exponent;
  }
  char d[kDigits];
  for (int i = kDigits - 1; i >= 0; --i, digits /= 10) d[i] = static_cast<char>('0' + digits % 10);
  int last = kDigits - 1;  // the last digit kept: trailing zeros go
  while (last > 0 && d[last] == '0') --last;

  if (exponent >= kLowestFixed && exponent < kDigits) {
    if (exponent >= 0) {
      for (int i = 0; i <= exponent; ++i) *p++ = d[i];
      if (last > exponent) {
        *p++ = '.';
        for (int i = static_cast<int>(exponent) + 1; i <= last; ++i) *p++ = d[i];
      }
    } else {
      *p++ = '0';
      *p++ = '.';
      for (int64_t i = exponent + 1; i < 0; ++i) *p++ = '0';
      for (int i = 0; i <= last; ++i) *p++ = d[i];
    }
    return static_cast<size_t>(p - out);
  }
  *p++ = d[0];
  if (last > 0) {
    *p++ = '.';
    for (int i = 1; i <= last; ++i) *p++ = d[i];
  }
  *p++ = 'e';
  *p++ = exponent < 0 ? '-' : '+';
  uint32_t e = static_cast<uint32_t>(exponent < 0 ? -exponent : exponent);
  char e_digits[5];
  int n = 0;
  do {
    e_digits[n++] = static_cast<char>('0' + e % 10);
    e /= 10;
  } while (e != 0);
  if (n < 2) e_digits[n++] = '0';
  while (n > 0) *p++ = e_digits[--n];
  return static_cast<size_t>(p - out);
}

}  // namespace haldup::c_runtime
