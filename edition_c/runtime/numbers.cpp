#include "edition_c/runtime/numbers.h"

#include <cfenv>

namespace haldup::c_runtime {

void SetUpFloatingPoint() {
#if HALDUP_HAVE_X87
  x87::SetRunControl();
  x87::ClearFlags();
#else
  // The run's arithmetic is computed with integers here; the unit that the
  // compiler computes float and double with rounds to nearest, as the x87
  // unit is set, and starts with no flag raised.
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
#endif
  c_runtime::ClearFlags();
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

Real DecimalToReal(DecimalReader& digits, int64_t scale) { return RealForm<Real>::FromDecimal(digits, scale); }

namespace {
constexpr int64_t kWholeLimit = 1000000000000000000;  // 10^18
}  // namespace

Extended ForText(Real x) { return Extended(x); }

bool BelowZero(Real x) {
  const Extended e = ForText(x);
  return e.negative() && !e.IsZero();
}

std::optional<int64_t> WholeMagnitude(Real x) {
  int64_t whole = 0;
  if (ForText(x).Abs().WholeToInt64(&whole) && whole < kWholeLimit) return whole;
  return std::nullopt;
}

}  // namespace haldup::c_runtime
