#include "edition_c/runtime/numbers.h"

#include <cfenv>
#include <cmath>

namespace haldup::c_runtime {

void SetUpFloatingPoint() {
#if HALDUP_HAVE_X87
  // x87 control word: every exception masked (they are read from the flags
  // instead of trapping), precision control 64-bit significand (bits 8-9 = 11),
  // rounding to nearest (bits 10-11 = 00).
  unsigned short control = 0x037F;
  __asm__ volatile("fldcw %0" : : "m"(control));
#endif
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
  RealForm<Real>::ClearFlags();
}

void CheckArithmetic(At at) { CheckArithmeticOf<Real>(at); }

float Store(Real x, At at) { return StoreOf<Real>(x, at); }

Real Divide(Real x, Real y, At at) { return DivideOf<Real>(x, y, at); }

int16_t RoundToInt16(Real x, At at) { return RoundToInt16Of<Real>(x, at); }

int32_t ToInt32(Real x, At at) { return ToInt32Of<Real>(x, at); }

int16_t IntQuotient(Real x, Real y, At at) {
  int32_t a = ToInt16(x, at);
  int32_t b = ToInt16(y, at);
  if (Failed()) return 0;
  if (b == 0) {
    Fail(kDivisionByZero, at);
    return 0;
  }
  int32_t q = a / b;  // truncates toward zero
  if (q > 32767) {
    Fail(kDivisionByZero, at);  // -32768 / -1
    return 0;
  }
  return static_cast<int16_t>(q);
}

int16_t IntRemainder(Real x, Real y, At at) {
  int32_t a = ToInt16(x, at);
  int32_t b = ToInt16(y, at);
  if (Failed()) return 0;
  if (b == 0) {
    Fail(kDivisionByZero, at);
    return 0;
  }
  return static_cast<int16_t>(a % b);  // takes the dividend's sign
}

Real DecimalToReal(std::string_view digits, int64_t scale) {
  return RealForm<Real>::FromDecimal(digits, scale);
}

namespace {
constexpr int64_t kWholeLimit = 1000000000000000000;  // 10^18
}  // namespace

#if HALDUP_REAL_IS_X87
bool BelowZero(Real x) { return std::signbit(x) && x != 0; }

std::optional<int64_t> WholeMagnitude(Real x) {
  const Real magnitude = std::fabs(x);
  if (magnitude == std::trunc(magnitude) && magnitude < static_cast<Real>(kWholeLimit)) {
    return static_cast<int64_t>(magnitude);
  }
  return std::nullopt;
}

long double ForText(Real x) { return x; }
#else
bool BelowZero(Real x) { return x.negative() && !x.IsZero(); }

std::optional<int64_t> WholeMagnitude(Real x) {
  int64_t whole = 0;
  if (x.Abs().WholeToInt64(&whole) && whole < kWholeLimit) return whole;
  return std::nullopt;
}

long double ForText(Real x) { return x.ToLongDouble(); }
#endif

}  // namespace haldup::c_runtime
