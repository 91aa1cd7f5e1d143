// Numbers of edition C: single-precision variables, arithmetic with a 64-bit
// significand, and conversions to integers that round to nearest, ties to even.
//
// The program keeps its variables as float (IEEE binary32) and computes with
// Real. A result is rounded to single precision only where it is stored: Store.
// Counts, positions, codes and file numbers that the operations take are Real
// values, converted with ToInt16 (or ToInt32) by the operation itself. An
// operation that fails (run_error.h) yields 0.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "edition_c/runtime/real_operations.h"
#include "edition_c/runtime/run_error.h"

namespace haldup::c_runtime {

// Arithmetic with a 64-bit significand, the same bits on every CPU: on x86 the
// x87 unit's long double (the fast form), elsewhere Extended, the same
// arithmetic computed with integers (extended.h). A build with
// HALDUP_PORTABLE_ARITHMETIC takes Extended on x86 too.
#if HALDUP_HAVE_X87 && !defined(HALDUP_PORTABLE_ARITHMETIC)
#define HALDUP_REAL_IS_X87 1
using Real = long double;
#else
#define HALDUP_REAL_IS_X87 0
using Real = Extended;
#endif
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<float>::digits == 24,
              "edition C's variables are IEEE binary32");

// Sets the floating-point unit as the run needs it: round to nearest, a 64-bit
// significand, and the exception flags cleared. Invalid operation, division by
// zero and overflow are then reported by Store and CheckArithmetic; denormal,
// underflow and inexact results stay silent.
void SetUpFloatingPoint();

// The error check that follows every floating-point store and comparison: a
// division by zero reported since the last check is error 11, an overflow 6, an
// invalid operation 5. The flags are cleared.
void CheckArithmetic(At at);

// Stores x in a single-precision variable: rounds to nearest, ties to even, then
// makes the error check. A finite x beyond the single-precision range, or an
// infinity, is error 6; a NaN is error 5.
float Store(Real x, At at);

// x / y with a 64-bit significand; y == 0 is error 11 (also 0 / 0).
Real Divide(Real x, Real y, At at);

// x rounded to the nearest integer, ties to even (2.5 gives 2, 3.5 gives 4).
// Outside -32768..32767 (or a NaN, or an infinity): error 6.
// The rounding part of ToInt16, for values that are not whole numbers.
int16_t RoundToInt16(Real x, At at);

// Most values that reach an operation are whole numbers well inside the range:
// those take a short path that the compiler can see through at the call.
inline int16_t ToInt16(Real x, At at) {
#if HALDUP_REAL_IS_X87
  // Plain double arithmetic, exact for them.
  auto d = static_cast<double>(x);
  if (d >= -32768.0 && d <= 32767.0 && static_cast<Real>(d) == x) {
    auto whole = static_cast<int32_t>(d);
    if (static_cast<double>(whole) == d) return static_cast<int16_t>(whole);
  }
#else
  int64_t whole = 0;
  if (x.WholeToInt64(&whole) && whole >= -32768 && whole <= 32767) return static_cast<int16_t>(whole);
#endif
  return RoundToInt16(x, at);
}
// The same for the 32-bit range -2147483648..2147483647: error 6 outside.
int32_t ToInt32(Real x, At at);

// Integer quotient and remainder on 16-bit integers: both operands go through
// ToInt16 (error 6), the quotient is truncated toward zero and the remainder
// takes the sign of the dividend. A divisor of 0, or a quotient outside 16 bits
// (-32768 / -1), is error 11.
int16_t IntQuotient(Real x, Real y, At at);
int16_t IntRemainder(Real x, Real y, At at);

// The digits read (decimal) x 10^scale, correctly rounded to a 64-bit
// significand, ties to even; beyond the range an infinity (and the overflow
// flag). The number parse of strings.h ends here; the reader is spent.
Real DecimalToReal(DecimalReader& digits, int64_t scale);

// For writing a number: whether it is below zero (-0 is not), its magnitude
// when that is a whole number below 10^18, and the value for the text of the
// numbers that are not (which edition C never writes), exact.
bool BelowZero(Real x);
std::optional<int64_t> WholeMagnitude(Real x);
Extended ForText(Real x);

}  // namespace haldup::c_runtime
