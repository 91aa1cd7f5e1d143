// Numbers: conversions to integers round to nearest with ties to even, the
// 16-bit quotient and remainder, stores to single precision and the arithmetic
// errors 5, 6 and 11.
#include "edition_c/runtime/numbers.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>

#include "tests/edition_c_runtime/error_of.h"

namespace haldup::c_runtime {
// Where the results of operations go that are made for their flags alone.
Real numbers_test_sink;
namespace {

constexpr At kAt{42};

TEST(Numbers, ConversionToInt16RoundsTiesToEvenAndFailsOutsideWithError6) {
  struct Case {
    Real x;
    int16_t expected;  // meaningful when error is 0
    int error;
  } cases[] = {
      {2.5L, 2, 0},         {3.5L, 4, 0},          {-2.5L, -2, 0},       {-3.5L, -4, 0},
      {0.5L, 0, 0},         {1.5L, 2, 0},          {2.4999L, 2, 0},      {2.5001L, 3, 0},
      {32767.0L, 32767, 0}, {32767.4L, 32767, 0},  {32767.5L, 0, 6},     {32768.0L, 0, 6},
      {-32768.0L, -32768, 0}, {-32768.5L, -32768, 0}, {-32768.6L, 0, 6}, {-32769.0L, 0, 6},
      {std::numeric_limits<Real>::quiet_NaN(), 0, 6},
      {std::numeric_limits<Real>::infinity(), 0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.x));
    int16_t got = 0;
    EXPECT_EQ(ErrorOf([&] { got = ToInt16(c.x, kAt); }), c.error);
    if (c.error == 0) {
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST(Numbers, ConversionToInt32CoversTheSigned32BitRange) {
  EXPECT_EQ(ToInt32(2147483647.0L, kAt), 2147483647);
  EXPECT_EQ(ToInt32(-2147483648.0L, kAt), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(ToInt32(4194304.5L, kAt), 4194304);  // ties to even beyond 16 bits
  EXPECT_EQ(ErrorOf([] { ToInt32(2147483648.0L, kAt); }), kOverflow);
  EXPECT_EQ(ErrorOf([] { ToInt32(-2147483649.0L, kAt); }), kOverflow);
}

TEST(Numbers, IntegerQuotientTruncatesAndRemainderTakesTheDividendsSign) {
  struct Case {
    Real x, y;
    int16_t quotient, remainder;
  } cases[] = {
      {7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1},
      {8192, 8, 1024, 0}, {2.5L, 1, 2, 0},  // operands rounded first: 2.5 is 2
      {-32768, 1, -32768, 0}, {-32768, -2, 16384, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.x));
    EXPECT_EQ(IntQuotient(c.x, c.y, kAt), c.quotient);
    EXPECT_EQ(IntRemainder(c.x, c.y, kAt), c.remainder);
  }
}

TEST(Numbers, IntegerDivisionErrors) {
  EXPECT_EQ(ErrorOf([] { IntQuotient(5, 0, kAt); }), kDivisionByZero);
  EXPECT_EQ(ErrorOf([] { IntRemainder(5, 0.4L, kAt); }), kDivisionByZero);  // 0.4 rounds to 0
  EXPECT_EQ(ErrorOf([] { IntQuotient(-32768, -1, kAt); }), kDivisionByZero);
  EXPECT_EQ(ErrorOf([] { IntRemainder(32768, 8, kAt); }), kOverflow);  // a width of 32768
  EXPECT_EQ(ErrorOf([] { IntQuotient(8, 32768, kAt); }), kOverflow);
}

TEST(Numbers, StoreRoundsToSinglePrecisionTiesToEven) {
  SetUpFloatingPoint();
  EXPECT_EQ(Store(16777216.0L, kAt), 16777216.0f);
  EXPECT_EQ(Store(16777217.0L, kAt), 16777216.0f);  // tie: to the even significand
  EXPECT_EQ(Store(16777219.0L, kAt), 16777220.0f);  // tie: up to the even one
  EXPECT_EQ(Store(16777218.0L, kAt), 16777218.0f);
  // 8192 x 8192 / 4 x 4 + ... : a product held with 64 bits, rounded once.
  Real image = 12289.0L * 12289.0L;  // 151019521, not a multiple of 8
  EXPECT_EQ(Store(image, kAt), 151019520.0f);
}

TEST(Numbers, ArithmeticErrorsAtTheCheckAfterAStore) {
  SetUpFloatingPoint();
  EXPECT_EQ(ErrorOf([] { Store(1e39L, kAt); }), kOverflow);
  EXPECT_EQ(ErrorOf([] { Store(std::numeric_limits<Real>::infinity(), kAt); }), kOverflow);
  EXPECT_EQ(ErrorOf([] { Store(std::numeric_limits<Real>::quiet_NaN(), kAt); }), kBadArgument);
  EXPECT_EQ(ErrorOf([] { Divide(1, 0, kAt); }), kDivisionByZero);
  EXPECT_EQ(ErrorOf([] { Divide(0, 0, kAt); }), kDivisionByZero);
  EXPECT_EQ(Divide(300, 8, kAt), 37.5L);

  // Flags raised by the program's own arithmetic since the last check.
  const Real huge = std::numeric_limits<Real>::max();
  const Real infinity = std::numeric_limits<Real>::infinity();
  struct Case {
    Real (*operation)(Real, Real);
    Real x, y;
    int error;
  } cases[] = {
      {[](Real x, Real y) { return x / y; }, 1, 0, kDivisionByZero},
      {[](Real x, Real y) { return x * y; }, huge, 2, kOverflow},
      {[](Real x, Real y) { return x - y; }, infinity, infinity, kBadArgument},
      {[](Real x, Real y) { return x * y; }, 0, infinity, kBadArgument},
  };
  for (const Case& c : cases) {
    numbers_test_sink = c.operation(c.x, c.y);
    EXPECT_EQ(ErrorOf([] { Store(1, kAt); }), c.error);
    EXPECT_EQ(ErrorOf([] { CheckArithmetic(kAt); }), 0) << "the check clears the flag";
  }
  const Case silent[] = {
      {[](Real x, Real y) { return x * y; }, std::numeric_limits<Real>::min(), 0.5f, 0},
      {[](Real x, Real y) { return x / y; }, 1, 3, 0},
  };
  for (const Case& c : silent) numbers_test_sink = c.operation(c.x, c.y);
  EXPECT_EQ(ErrorOf([] { CheckArithmetic(kAt); }), 0) << "inexact and underflow stay silent";
}

#if defined(__x86_64__) || defined(__i386__)
TEST(Numbers, SetUpGivesA64BitSignificandRoundingToNearest) {
  unsigned short spoiled = 0x0C7F;  // 24-bit significand, rounding toward zero
  __asm__ volatile("fldcw %0" : : "m"(spoiled));
  SetUpFloatingPoint();
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  EXPECT_EQ(control & 0x0F00, 0x0300) << "precision 64 bits, round to nearest";
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  // 2^63 + 1 needs all 64 bits.
  volatile long double big = 9223372036854775808.0L;
  EXPECT_EQ(big + 1.0L - big, 1.0L);
}
#endif

}  // namespace
}  // namespace haldup::c_runtime
