// The arithmetic computed with integers (Extended) against the x87 unit, on x86:
// every operation edition C performs, on edge operands (ties, exact halves, the
// ends of the ranges, overflow, zero divisors, infinities and NaNs) and on 10^7
// random operands of the full extended format per operation. Equal means the
// same bits of the result (any NaN for a NaN), the same exception flags, the
// same stored single and the same run-time error.
#include <gtest/gtest.h>

#include <cfenv>
#include <cinttypes>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "edition_c/runtime/extended.h"
#include "edition_c/runtime/numbers.h"
#include "edition_c/runtime/real_operations.h"
#include "edition_c/runtime/wide_integers.h"
#include "tests/edition_c_runtime/error_of.h"

namespace haldup::c_runtime {
namespace {

constexpr At kAt{7};
constexpr int kRandomOperands = 10'000'000;

long double Hard(Extended x) {
  unsigned char bytes[sizeof(long double)] = {};
  const uint64_t s = x.significand();
  const uint16_t se = static_cast<uint16_t>((x.negative() ? 0x8000 : 0) | x.exponent());
  std::memcpy(bytes, &s, 8);
  std::memcpy(bytes + 8, &se, 2);
  long double v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

Extended Soft(long double v) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &v, sizeof v);
  uint64_t s;
  uint16_t se;
  std::memcpy(&s, bytes, 8);
  std::memcpy(&se, bytes + 8, 2);
  return Extended::FromBits((se & 0x8000) != 0, se & 0x7FFF, s);
}

std::string Show(Extended x) {
  char text[64];
  std::snprintf(text, sizeof text, "%c%04X:%016" PRIX64, x.negative() ? '-' : '+', x.exponent(),
                x.significand());
  return text;
}

bool SameBits(Extended a, Extended b) {
  if (a.IsNan() || b.IsNan()) return a.IsNan() && b.IsNan();
  return a.negative() == b.negative() && a.exponent() == b.exponent() &&
         a.significand() == b.significand();
}

// Operands: the edges, then random ones of several kinds.
std::vector<Extended> EdgeOperands() {
  const uint64_t top = Extended::kIntegerBit;
  std::vector<Extended> v = {
      Extended(0), -Extended(0), Extended(1), Extended(-1), Extended(0.5), Extended(1.5),
      Extended(2.5), Extended(3.5), Extended(-2.5), Extended(0.25), Extended(3), Extended(10),
      Extended(2), Extended(8), Extended(100),
      // the ends of the 16- and 32-bit conversions, and their halves
      Extended(32767), Extended(32767.5), Extended(32768), Extended(-32768), Extended(-32768.5),
      Extended(-32769), Extended(32766.5), Extended(2147483647), Extended(2147483647.5),
      Extended(2147483648.0), Extended(-2147483648.0), Extended(-2147483648.5),
      Extended(-2147483649.0), Extended(4194304.5),
      // values of the program: the pixel offset, row counts, widths
      Extended(1078), Extended(8192), Extended(16777216), Extended(16777217), Extended(12289),
      Extended(26112), Extended(0.1f), Extended(0.1),
      // single precision's ends and ties
      Extended(3.4028234663852886e38), Extended(3.4028235677973366e38),  // max, max + half ulp
      Extended(3.4028235677973362e38), Extended(1.1754943508222875e-38),
      Extended(1.401298464324817e-45), Extended(7.006492321624085e-46),  // min denormal, its half
      Extended(1.0000000596046448),                                      // 1 + 2^-24: a tie
      Extended(1.0000001788139343),                                      // 1 + 3 x 2^-24
      // the extended format's own ends
      Extended::FromBits(false, 0x7FFE, ~uint64_t{0}), Extended::FromBits(true, 0x7FFE, ~uint64_t{0}),
      Extended::FromBits(false, 1, top), Extended::FromBits(false, 0, 1),
      Extended::FromBits(false, 0, top - 1), Extended::FromBits(true, 0, 1),
      Extended::FromBits(false, 0x3FFF, top | 1),           // 1 + 2^-63
      Extended::FromBits(false, 0x3FFF, ~uint64_t{0}),      // just below 2
      Extended::FromBits(false, 0x403E, top | 1),           // 2^63 + 1
      // 2^-64 (1 + 2^-63): times the smallest normal, half a denormal step and a bit
      Extended::FromBits(false, 0x3FFF - 64, top | 1), Extended::FromBits(true, 0x3FFF - 65, top | 1),
      // 2^-8192 (1 + 2^-63): its square is 2^61 + 1/2 + 2^-65 denormal steps
      Extended::FromBits(false, 0x1FFF, top | 1),
      Extended::FromBits(false, 0x3FFE, top | (top >> 1)),  // 0.75
      Extended::Infinity(), Extended::Infinity(true), Extended::DefaultNan(),
      Extended::DefaultNan().Abs(),
      Extended::FromBits(false, 0x7FFF, top | 1),  // a signalling NaN
  };
  return v;
}

class Operands {
 public:
  explicit Operands(uint64_t seed) : random_(seed) {}

  Extended Next() {
    switch (Pick(10)) {
      case 0:  // a value that came from single precision
        return Extended(std::bit_cast<float>(static_cast<uint32_t>(random_())));
      case 1: {  // a whole number or a half, near the conversions' ranges
        const int64_t n = static_cast<int64_t>(random_() % (uint64_t{1} << (Pick(34) + 1))) -
                          (int64_t{1} << 32);
        Extended x(n);
        return Pick(2) == 0 ? x : x + Extended(0.5);
      }
      case 2:  // near the last operand: cancellation and exact ties in sums
        return Near(last_);
      default:
        break;
    }
    const bool negative = Pick(2) == 0;
    uint16_t exponent;
    switch (Pick(4)) {
      case 0:  // anywhere, denormals included
        exponent = static_cast<uint16_t>(Pick(0x7FFF));
        break;
      case 1:  // near the top or the bottom of the range
        exponent = static_cast<uint16_t>(Pick(2) == 0 ? 0x7FFE - Pick(70) : Pick(70));
        break;
      default:  // the middle, where sums and products of two stay finite
        exponent = static_cast<uint16_t>(0x3FFF - 200 + Pick(400));
        break;
    }
    uint64_t s = random_();
    if (Pick(3) == 0) s &= ~uint64_t{0} << Pick(64);  // trailing zeros: exact products
    s = exponent == 0 ? s & ~Extended::kIntegerBit : s | Extended::kIntegerBit;
    last_ = Extended::FromBits(negative, exponent, s);
    return last_;
  }

  // A value of x's size whose bits below a random place are a tie pattern.
  Extended Near(Extended x) {
    if (!x.IsFinite() || x.exponent() == 0) return x;
    const int place = static_cast<int>(Pick(64));
    uint64_t s = x.significand();
    if (place > 0) s = (s & (~uint64_t{0} << place)) | (uint64_t{1} << (place - 1));
    const int step = static_cast<int>(Pick(130)) - 65;
    const int e = std::clamp<int>(x.exponent() + step, 1, 0x7FFE);
    return Extended::FromBits(Pick(2) == 0, static_cast<uint16_t>(e), s | Extended::kIntegerBit);
  }

  // A partner for x whose product or quotient with x lands at an end of the
  // range: just below the overflow, or in the denormals' binades.
  Extended Partner(Extended x) {
    const int ends = Pick(2) == 0 ? 0x7FFE - static_cast<int>(Pick(4))
                                  : static_cast<int>(Pick(72)) - 66;
    const int e = Pick(2) == 0 ? ends + 0x3FFF - x.exponent()   // x * partner
                               : x.exponent() + 0x3FFF - ends;  // x / partner
    uint64_t s = random_();
    if (Pick(3) == 0) s &= ~uint64_t{0} << Pick(64);
    return Extended::FromBits(Pick(2) == 0, static_cast<uint16_t>(std::clamp(e, 1, 0x7FFE)),
                              s | Extended::kIntegerBit);
  }

  uint64_t Pick(uint64_t n) { return random_() % n; }

 private:
  std::mt19937_64 random_;
  Extended last_ = Extended(1);
};

// Both sides of one operation, flags cleared before, taken after.
struct Outcome {
  Extended value;
  unsigned flags;
};

template <class Soft, class Hard>
void HoldAgainstX87(const char* name, Soft soft, Hard hard, int operands) {
  auto check = [&](Extended a, Extended b, int* failures) {
    TakeFlags();
    RealForm<long double>::TakeFlags();
    const Outcome s = soft(a, b);
    const Outcome h = hard(a, b);
    if (!SameBits(s.value, h.value) || s.flags != h.flags) {
      if (++*failures <= 10) {
        ADD_FAILURE() << name << " " << Show(a) << ", " << Show(b) << ": portable " << Show(s.value)
                      << " flags " << s.flags << ", x87 " << Show(h.value) << " flags " << h.flags;
      }
    }
  };
  int failures = 0;
  const std::vector<Extended> edges = EdgeOperands();
  for (Extended a : edges) {
    for (Extended b : edges) check(a, b, &failures);
  }
  Operands random(std::hash<std::string>{}(name));
  for (int i = 0; i < operands; ++i) {
    const Extended a = random.Next();
    const uint64_t kind = random.Pick(4);
    const Extended b = kind == 0 ? random.Near(a) : kind == 1 ? random.Partner(a) : random.Next();
    check(a, b, &failures);
  }
  EXPECT_EQ(failures, 0) << name << ": " << edges.size() * edges.size() << " edge pairs and "
                         << operands << " random pairs";
}

unsigned Flags() { return TakeFlags(); }
unsigned HardFlags() { return RealForm<long double>::TakeFlags(); }

// A comparison's outcome as a number: bit 0 <, bit 1 <=, bit 2 ==, bit 3 >, bit 4 >=.
template <class R>
Extended Comparisons(R a, R b) {
  return Extended((a < b ? 1 : 0) | (a <= b ? 2 : 0) | (a == b ? 4 : 0) | (a > b ? 8 : 0) |
                  (a >= b ? 16 : 0) | (a != b ? 32 : 0));
}

TEST(ExtendedAgainstX87, Add) {
  SetUpFloatingPoint();
  HoldAgainstX87(
      "add", [](Extended a, Extended b) { Extended r = a + b; return Outcome{r, Flags()}; },
      [](Extended a, Extended b) { long double r = Hard(a) + Hard(b); return Outcome{Soft(r), HardFlags()}; },
      kRandomOperands);
}

TEST(ExtendedAgainstX87, Subtract) {
  SetUpFloatingPoint();
  HoldAgainstX87(
      "subtract", [](Extended a, Extended b) { Extended r = a - b; return Outcome{r, Flags()}; },
      [](Extended a, Extended b) { long double r = Hard(a) - Hard(b); return Outcome{Soft(r), HardFlags()}; },
      kRandomOperands);
}

TEST(ExtendedAgainstX87, Multiply) {
  SetUpFloatingPoint();
  HoldAgainstX87(
      "multiply", [](Extended a, Extended b) { Extended r = a * b; return Outcome{r, Flags()}; },
      [](Extended a, Extended b) { long double r = Hard(a) * Hard(b); return Outcome{Soft(r), HardFlags()}; },
      kRandomOperands);
}

TEST(ExtendedAgainstX87, Divide) {
  SetUpFloatingPoint();
  HoldAgainstX87(
      "divide", [](Extended a, Extended b) { Extended r = a / b; return Outcome{r, Flags()}; },
      [](Extended a, Extended b) { long double r = Hard(a) / Hard(b); return Outcome{Soft(r), HardFlags()}; },
      kRandomOperands);
}

TEST(ExtendedAgainstX87, Compare) {
  SetUpFloatingPoint();
  HoldAgainstX87(
      "compare", [](Extended a, Extended b) { Extended r = Comparisons(a, b); return Outcome{r, Flags()}; },
      [](Extended a, Extended b) {
        Extended r = Comparisons(Hard(a), Hard(b));
        return Outcome{r, HardFlags()};
      },
      kRandomOperands);
}

// The run-time layer's operations on one operand: the result (a stored single,
// an integer) or the run-time error, as one number, and the flags left. A
// failing operation ends the run, so the flags it leaves behind are no part of
// its outcome.
Outcome Result(int error, double value, unsigned flags) {
  if (error != 0) return Outcome{Extended(-error), 0};
  return Outcome{Extended(value), flags};
}

template <class R>
Outcome StoreOutcome(R x) {
  float stored = 0;
  const int error = TryStoreOf<R>(x, &stored);
  return Result(error, stored, RealForm<R>::TakeFlags());
}

template <class R>
Outcome Int16Outcome(R x) {
  int32_t v = 0;
  const bool fits = TryToInt16Of<R>(x, &v);
  return Result(fits ? 0 : kOverflow, v, RealForm<R>::TakeFlags());
}

template <class R>
Outcome Int32Outcome(R x) {
  int32_t v = 0;
  const bool fits = TryToInt32Of<R>(x, &v);
  return Result(fits ? 0 : kOverflow, v, RealForm<R>::TakeFlags());
}

TEST(ExtendedAgainstX87, StoreToSinglePrecision) {
  SetUpFloatingPoint();
  HoldAgainstX87(
      "store", [](Extended a, Extended) { return StoreOutcome<Extended>(a); },
      [](Extended a, Extended) { return StoreOutcome<long double>(Hard(a)); }, kRandomOperands);
}

TEST(ExtendedAgainstX87, ConversionTo16Bits) {
  SetUpFloatingPoint();
  HoldAgainstX87(
      "to 16 bits", [](Extended a, Extended) { return Int16Outcome<Extended>(a); },
      [](Extended a, Extended) { return Int16Outcome<long double>(Hard(a)); }, kRandomOperands);
}

TEST(ExtendedAgainstX87, ConversionTo32Bits) {
  SetUpFloatingPoint();
  HoldAgainstX87(
      "to 32 bits", [](Extended a, Extended) { return Int32Outcome<Extended>(a); },
      [](Extended a, Extended) { return Int32Outcome<long double>(Hard(a)); }, kRandomOperands);
}

// The run-time layer's division and the store after it, errors as exceptions.
template <class R, class F>
Outcome RunTimeOutcome(F operation) {
  double result = 0;
  const int error = ErrorOf([&] { result = operation(); });
  return Result(error, result, RealForm<R>::TakeFlags());
}

TEST(ExtendedAgainstX87, DivisionWithItsErrorCheck) {
  SetUpFloatingPoint();
  HoldAgainstX87(
      "divide and store",
      [](Extended a, Extended b) {
        return RunTimeOutcome<Extended>([&] { return static_cast<double>(StoreOf<Extended>(DivideOf<Extended>(a, b, kAt), kAt)); });
      },
      [](Extended a, Extended b) {
        return RunTimeOutcome<long double>([&] {
          return static_cast<double>(StoreOf<long double>(DivideOf<long double>(Hard(a), Hard(b), kAt), kAt));
        });
      },
      kRandomOperands / 10);
}

TEST(ExtendedAgainstX87, ConversionsIn) {
  // Every single is exact in both; the long double literal form rounds alike.
  std::mt19937_64 random(5);
  int failures = 0;
  for (int i = 0; i < 1'000'000; ++i) {
    const auto f = std::bit_cast<float>(static_cast<uint32_t>(random()));
    const auto d = std::bit_cast<double>(random());
    if (!SameBits(Extended(f), Soft(f)) || !SameBits(Extended(d), Soft(d))) ++failures;
    const long double l = Hard(Operands(random()).Next());
    if (!SameBits(Extended(l), Soft(l))) ++failures;
  }
  EXPECT_EQ(failures, 0);
}

TEST(ExtendedAgainstX87, DecimalParse) {
  // The C library's conversion on x86 is correctly rounded to 64 bits: the
  // portable one must give its bits and its overflow.
  std::mt19937_64 random(11);
  int failures = 0;
  auto check = [&](const std::string& digits, int64_t scale) {
    TakeFlags();
    RealForm<long double>::TakeFlags();
    const Extended s = Extended::FromDecimal(digits, scale);
    const unsigned soft_flags = TakeFlags() & kOverflowFlag;
    const long double h = RealForm<long double>::FromDecimal(digits, scale);
    const unsigned hard_flags = RealForm<long double>::TakeFlags() & kOverflowFlag;
    if ((!SameBits(s, Soft(h)) || soft_flags != hard_flags) && ++failures <= 10) {
      ADD_FAILURE() << digits << "e" << scale << ": portable " << Show(s) << ", x87 " << Show(Soft(h));
    }
  };
  const std::pair<const char*, int64_t> edges[] = {
      {"0", 0}, {"1", 0}, {"5", -1}, {"25", -1}, {"1", -1}, {"118973149535723176502", 4912},
      {"118973149535723176508", 4912}, {"11897314953572317651", 4913}, {"36451995318824746", -4967},
      {"18225997659412373", -4967}, {"18225997659412374", -4967}, {"1", -4952}, {"1", 4933},
      {"9", 4932}, {"1", -99999}, {"1", 99999}, {"16777217", 0}, {"340282356779733661637539395458142568448", 0},
  };
  for (const auto& [digits, scale] : edges) check(digits, scale);
  for (int i = 0; i < 1'000'000; ++i) {
    std::string digits;
    const int n = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 60 : 21));
    for (int k = 0; k < n; ++k) digits.push_back(static_cast<char>('0' + random() % 10));
    int64_t scale;
    if (i % 100 == 0) {
      scale = static_cast<int64_t>(random() % 400) + (random() % 2 == 0 ? 4800 : -5050);
    } else {
      scale = static_cast<int64_t>(random() % 81) - 40;
    }
    check(digits, scale);
  }
  EXPECT_EQ(failures, 0);
}

TEST(WideIntegers, PiecesGiveTheNativeResults) {
  std::mt19937_64 random(3);
  for (int i = 0; i < 1'000'000; ++i) {
    const uint64_t a = random() >> (random() % 64);
    const uint64_t b = random() >> (random() % 64);
    ASSERT_EQ(wide::MultiplyByPieces(a, b), wide::Multiply(a, b)) << a << " x " << b;
    const uint64_t d = b | 1;
    const uint64_t hi = a % d;
    const uint64_t lo = random();
    uint64_t r1 = 0, r2 = 0;
    ASSERT_EQ(wide::DivideByShifting(hi, lo, d, &r1), wide::Divide(hi, lo, d, &r2));
    ASSERT_EQ(r1, r2);
  }
  uint64_t r = 0;
  EXPECT_EQ(wide::DivideByShifting(~uint64_t{0} - 1, ~uint64_t{0}, ~uint64_t{0}, &r), ~uint64_t{0});
  EXPECT_EQ(r, ~uint64_t{0} - 1);
}

}  // namespace
}  // namespace haldup::c_runtime
