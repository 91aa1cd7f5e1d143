#include "edition_c/runtime/numbers.h"

#include <cfenv>
#include <cmath>

namespace haldup::c_runtime {
namespace {

constexpr int kReported = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;

// Rounds to the nearest integer, ties to even, whatever the current rounding
// mode: the run sets round to nearest, but a conversion must not depend on it.
Real RoundHalfEven(Real x) {
  Real r = std::round(x);  // halves away from zero
  if (std::fabs(x - std::trunc(x)) == 0.5L) r = 2.0L * std::round(x / 2.0L);
  return r;
}

}  // namespace

void SetUpFloatingPoint() {
#if defined(__x86_64__) || defined(__i386__)
  // x87 control word: every exception masked (they are read from the flags
  // instead of trapping), precision control 64-bit significand (bits 8-9 = 11),
  // rounding to nearest (bits 10-11 = 00).
  unsigned short control = 0x037F;
  __asm__ volatile("fldcw %0" : : "m"(control));
#endif
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
}

void CheckArithmetic(At at) {
  int raised = std::fetestexcept(kReported);
  if (raised == 0) return;
  std::feclearexcept(kReported);
  if (raised & FE_DIVBYZERO) Fail(kDivisionByZero, at);
  if (raised & FE_OVERFLOW) Fail(kOverflow, at);
  Fail(kBadArgument, at);
}

float Store(Real x, At at) {
  CheckArithmetic(at);
  if (std::isnan(x)) Fail(kBadArgument, at);
  if (std::isinf(x)) Fail(kOverflow, at);
  auto stored = static_cast<float>(x);  // round to nearest, ties to even
  if (std::isinf(stored)) {
    std::feclearexcept(kReported);
    Fail(kOverflow, at);
  }
  return stored;
}

Real Divide(Real x, Real y, At at) {
  if (y == 0) Fail(kDivisionByZero, at);
  return x / y;
}

int16_t RoundToInt16(Real x, At at) {
  Real r = RoundHalfEven(x);
  if (!(r >= -32768.0L && r <= 32767.0L)) Fail(kOverflow, at);  // NaN fails too
  return static_cast<int16_t>(r);
}

int32_t ToInt32(Real x, At at) {
  Real r = RoundHalfEven(x);
  if (!(r >= -2147483648.0L && r <= 2147483647.0L)) Fail(kOverflow, at);
  return static_cast<int32_t>(r);
}

int16_t IntQuotient(Real x, Real y, At at) {
  int32_t a = ToInt16(x, at);
  int32_t b = ToInt16(y, at);
  if (b == 0) Fail(kDivisionByZero, at);
  int32_t q = a / b;  // truncates toward zero
  if (q > 32767) Fail(kDivisionByZero, at);  // -32768 / -1
  return static_cast<int16_t>(q);
}

int16_t IntRemainder(Real x, Real y, At at) {
  int32_t a = ToInt16(x, at);
  int32_t b = ToInt16(y, at);
  if (b == 0) Fail(kDivisionByZero, at);
  return static_cast<int16_t>(a % b);  // takes the dividend's sign
}

}  // namespace haldup::c_runtime
