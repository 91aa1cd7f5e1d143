// Numbers of edition C: single-precision variables, arithmetic with a 64-bit
// significand, and conversions to integers that round to nearest, ties to even.
//
// The program keeps its variables as float (IEEE binary32) and computes with
// Real. A result is rounded to single precision only where it is stored: Store.
// Counts, positions, codes and file numbers that the operations take are Real
// values, converted with ToInt16 (or ToInt32) by the operation itself.
#pragma once

#include <cstdint>
#include <limits>

#include "edition_c/runtime/run_error.h"

namespace haldup::c_runtime {

// Arithmetic with a 64-bit significand. On x86-64 long double is the x87
// extended format, exactly that; any other target refuses to build here rather
// than compute with another precision and give other results.
using Real = long double;
static_assert(std::numeric_limits<Real>::digits == 64,
              "edition C computes with a 64-bit significand: long double must be x87 extended");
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
// those take a short path of plain double arithmetic, exact for them, that the
// compiler can see through at the call.
inline int16_t ToInt16(Real x, At at) {
  auto d = static_cast<double>(x);
  if (d >= -32768.0 && d <= 32767.0 && static_cast<Real>(d) == x) {
    auto whole = static_cast<int32_t>(d);
    if (static_cast<double>(whole) == d) return static_cast<int16_t>(whole);
  }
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

}  // namespace haldup::c_runtime
