// The exact decimal conversions of edition C's numbers, held against the C
// library of the test's host as the oracle: the text of a number that is not
// whole against snprintf's "%.7Lg" of the same value, and the decimal parse of
// digit strings far longer than any value needs against strtold (where long
// double is the x87 format, whose 64-bit significand strtold rounds to).
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "edition_c/runtime/decimal_text.h"
#include "edition_c/runtime/extended.h"

namespace haldup::c_runtime {
namespace {

std::string Ours(Extended x) {
  char text[kGeneralTextMax];
  return std::string(text, GeneralText(x, text));
}

std::string Library(Extended x) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%.7Lg", x.ToLongDouble());
  return std::string(text, static_cast<size_t>(n));
}

// A finite value of any exponent: a random significand (its integer bit set,
// or clear for a denormal).
Extended Random(std::mt19937_64& random) {
  const bool negative = (random() & 1) != 0;
  const auto exponent = static_cast<uint16_t>(random() % Extended::kMaxExponent);
  uint64_t significand = random();
  if (exponent != 0) significand |= Extended::kIntegerBit;
  else significand &= ~Extended::kIntegerBit;
  return Extended::FromBits(negative, exponent, significand);
}

TEST(GeneralText, IsTheLibrarysSevenDigitGeneralForm) {
  std::vector<long double> values = {
      0.0L, -0.0L, 1.0L, -1.0L, 0.5L, 2.5L, -0.125L, 0.1L, 1.0L / 3, 2.0L / 3, 123456.7L,
      // Where the fixed-point form ends on either side.
      0.0001L, 0.00009999999L, 0.00001L, 0.000123456789L, 999999.9L, 9999999.0L, 9999999.4L,
      9999999.5L, 9999999.6L, 1e7L, 1e-5L, 1234567.0L, 12345678.0L, 1e100L, 1e-100L, 1e4932L, 1e-4932L,
      // Ties on the binary value itself, to the even digit: 8 significant digits ending in 5.
      1234567.5L, 1234568.5L, 1000000.5L, 9999998.5L, 0.5L * 3, 12345.675L,
      LDBL_MAX, -LDBL_MAX, LDBL_MIN, LDBL_TRUE_MIN, -LDBL_TRUE_MIN, 3 * LDBL_TRUE_MIN,
      std::numeric_limits<long double>::infinity(), -std::numeric_limits<long double>::infinity(),
  };
  // Every power of two, and its neighbours.
  for (int e = -16445; e <= 16383; ++e) {
    const long double p = std::ldexp(1.0L, e);
    values.push_back(p);
    values.push_back(std::nextafter(p, 0.0L));
    values.push_back(std::nextafter(p, HUGE_VALL));
  }
  // Every power of ten in the range, and its neighbours: the decimal exponent's edges.
  for (int e = -4950; e <= 4932; ++e) {
    const long double p = std::strtold(("1e" + std::to_string(e)).c_str(), nullptr);
    values.push_back(p);
    values.push_back(std::nextafter(p, 0.0L));
    values.push_back(std::nextafter(p, HUGE_VALL));
  }
  // Halves of whole numbers of 7 digits and their neighbours: ties and near ties.
  for (long double k = 1000000; k < 1000000 + 20000; k += 1) {
    values.push_back(k + 0.5L);
    values.push_back(std::nextafter(k + 0.5L, 0.0L));
    values.push_back(std::nextafter(k + 0.5L, HUGE_VALL));
  }
  int failures = 0;
  for (const long double v : values) {
    const Extended x(v);
    if (Ours(x) != Library(x) && ++failures <= 10) ADD_FAILURE() << Library(x) << " written as " << Ours(x);
  }
  std::mt19937_64 random(29);
  for (int i = 0; i < 50000; ++i) {
    const Extended x = Random(random);
    if (Ours(x) != Library(x) && ++failures <= 10) ADD_FAILURE() << Library(x) << " written as " << Ours(x);
  }
  EXPECT_EQ(failures, 0);
  // A NaN is "nan" whatever its payload; its sign is its own.
  EXPECT_EQ(Ours(Extended::DefaultNan().Abs()), "nan");
  EXPECT_EQ(Ours(Extended::DefaultNan()), "-nan");
}

// The exact decimal expansion of x, as digits and the power of ten of the last.
struct Decimal {
  std::string digits;
  int64_t scale = 0;
};

Decimal ExactDecimal(long double x) {
  // Enough digits after the point for any value of the format: the text is
  // exact once it ends in zeros.
  std::vector<char> text(20000);
  std::snprintf(text.data(), text.size(), "%.16500Le", x);
  const std::string s(text.data());
  const size_t e = s.find('e');
  Decimal d;
  d.digits = s.substr(0, 1) + s.substr(2, e - 2);
  d.scale = std::stoll(s.substr(e + 1)) - static_cast<int64_t>(d.digits.size() - 1);
  return d;
}

// (a + b) / 2 of two decimals of the same scale, exactly: one more digit.
Decimal Midpoint(const Decimal& a, const Decimal& b) {
  std::string x = a.digits, y = b.digits;
  const size_t n = std::max(x.size(), y.size()) + 1;
  x.insert(0, n - x.size(), '0');
  y.insert(0, n - y.size(), '0');
  std::string sum(n, '0');
  int carry = 0;
  for (size_t i = n; i-- > 0;) {
    const int s = (x[i] - '0') + (y[i] - '0') + carry;
    sum[i] = static_cast<char>('0' + s % 10);
    carry = s / 10;
  }
  sum += '0';  // x 10, then halved: (a + b) x 10 / 2 exactly
  Decimal m;
  int remainder = 0;
  for (const char c : sum) {
    const int v = remainder * 10 + (c - '0');
    m.digits += static_cast<char>('0' + v / 2);
    remainder = v % 2;
  }
  m.scale = a.scale - 1;
  return m;
}

// Two neighbours of the same scale, the upper one's expansion padded to it.
Decimal AtScale(Decimal d, int64_t scale) {
  d.digits.append(static_cast<size_t>(d.scale - scale), '0');
  d.scale = scale;
  return d;
}

long double Strtold(const Decimal& d) {
  return std::strtold((d.digits + "e" + std::to_string(d.scale)).c_str(), nullptr);
}

bool SameBits(Extended a, Extended b) {
  return a.negative() == b.negative() && a.exponent() == b.exponent() && a.significand() == b.significand();
}

TEST(DecimalParse, DigitsPastAnyValuesOwnDecideOnlyWhetherTheyAreZero) {
  if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "strtold rounds to another format";
  // Pairs of neighbours whose midpoints have the most digits: denormals and the
  // smallest normals, and a few ordinary values.
  std::vector<long double> lows = {LDBL_TRUE_MIN, 12345 * LDBL_TRUE_MIN, LDBL_MIN - LDBL_TRUE_MIN,
                                   std::nextafter(LDBL_MIN, 0.0L), LDBL_MIN, 3 * LDBL_MIN, 1.0L, 0.1L,
                                   1e300L, std::nextafter(LDBL_MAX, 0.0L)};
  std::mt19937_64 random(7);
  for (int i = 0; i < 20; ++i) lows.push_back((random() % (uint64_t{1} << 62)) * LDBL_TRUE_MIN);
  int checked = 0;
  for (const long double low : lows) {
    const long double high = std::nextafter(low, HUGE_VALL);
    Decimal a = ExactDecimal(low), b = ExactDecimal(high);
    const int64_t scale = std::min(a.scale, b.scale);
    a = AtScale(a, scale);
    b = AtScale(b, scale);
    const Decimal m = Midpoint(a, b);
    // The tie, and the tie with one more digit far beyond it: up, and below it: down.
    Decimal above = m, below = m;
    above.digits += std::string(40, '0') + "1";
    above.scale -= 41;
    below = AtScale(m, m.scale - 41);
    for (size_t i = below.digits.size(); i-- > 0;) {  // minus one unit of the last place
      if (below.digits[i] != '0') {
        --below.digits[i];
        break;
      }
      below.digits[i] = '9';
    }
    for (const Decimal* d : std::vector<const Decimal*>{&m, &above, &below, &a, &b}) {
      SCOPED_TRACE(std::to_string(d->digits.size()) + " digits, scale " + std::to_string(d->scale));
      const Extended parsed = Extended::FromDecimal(d->digits, d->scale);
      EXPECT_TRUE(SameBits(parsed, Extended(Strtold(*d))));
      ++checked;
    }
    EXPECT_TRUE(SameBits(Extended::FromDecimal(above.digits, above.scale), Extended(high)));
    EXPECT_TRUE(SameBits(Extended::FromDecimal(below.digits, below.scale), Extended(low)));
  }
  EXPECT_GE(checked, 100);
  // The longest midpoint has 11515 significant digits: all are kept.
  const Decimal longest = Midpoint(ExactDecimal(std::nextafter(LDBL_MIN, 0.0L)), AtScale(ExactDecimal(LDBL_MIN),
                                   ExactDecimal(std::nextafter(LDBL_MIN, 0.0L)).scale));
  EXPECT_LE(static_cast<int64_t>(longest.digits.find_last_not_of('0') - longest.digits.find_first_not_of('0') + 1),
            DecimalReader::kMostDigits);
}

}  // namespace
}  // namespace haldup::c_runtime
