// The rules of numbers.h written once for both forms of edition C's arithmetic:
// the x87 unit's long double, where there is one, and Extended, computed with
// integers on every CPU. numbers.cpp instantiates them for Real; the
// differential test instantiates both and holds one against the other.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "edition_c/runtime/extended.h"
#include "edition_c/runtime/run_error.h"

// The x87 unit computes long double with a 64-bit significand on every x86.
#if defined(__x86_64__) || defined(__i386__)
#define HALDUP_HAVE_X87 1
#else
#define HALDUP_HAVE_X87 0
#endif

namespace haldup::c_runtime {

// What each form gives the rules: its flags, its classes of values, its store
// to single precision, its rounding to a whole number and its decimal parse.
template <class R>
struct RealForm;

template <>
struct RealForm<Extended> {
  static unsigned TakeFlags() { return c_runtime::TakeFlags(); }
  static void ClearFlags() { c_runtime::ClearFlags(); }
  static bool IsNan(Extended x) { return x.IsNan(); }
  static bool IsInf(Extended x) { return x.IsInf(); }
  static float ToFloat(Extended x) { return x.ToFloat(); }
  static Extended RoundToWhole(Extended x) { return x.RoundToWhole(); }
  // A whole number already checked to be within int32_t.
  static int32_t WholeToInt32(Extended x) {
    int64_t v = 0;
    x.WholeToInt64(&v);
    return static_cast<int32_t>(v);
  }
  static Extended FromDecimal(std::string_view digits, int64_t scale) {
    return Extended::FromDecimal(digits, scale);
  }
};

#if HALDUP_HAVE_X87
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double is the x87 extended format on x86");

template <>
struct RealForm<long double> {
  static constexpr int kReported = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;
  static unsigned TakeFlags() {
    const int raised = std::fetestexcept(kReported);
    if (raised == 0) return 0;
    std::feclearexcept(kReported);
    return ((raised & FE_INVALID) != 0 ? kInvalidFlag : 0u) |
           ((raised & FE_DIVBYZERO) != 0 ? kDivideByZeroFlag : 0u) |
           ((raised & FE_OVERFLOW) != 0 ? kOverflowFlag : 0u);
  }
  static void ClearFlags() { std::feclearexcept(FE_ALL_EXCEPT); }
  static bool IsNan(long double x) { return std::isnan(x); }
  static bool IsInf(long double x) { return std::isinf(x); }
  static float ToFloat(long double x) { return static_cast<float>(x); }  // round to nearest even
  // Whatever the current rounding mode: the run sets round to nearest, but a
  // conversion must not depend on it.
  static long double RoundToWhole(long double x) {
    if (!std::isfinite(x)) return x;  // as it is, raising nothing
    long double r = std::round(x);  // halves away from zero
    if (std::fabs(x - std::trunc(x)) == 0.5L) r = 2.0L * std::round(x / 2.0L);
    return r;
  }
  static int32_t WholeToInt32(long double x) { return static_cast<int32_t>(x); }
  // The conversion of every CPU (Extended's, the same bits): an overflow it
  // meets is raised on the unit, for the check that follows to see.
  static long double FromDecimal(std::string_view digits, int64_t scale) {
    const unsigned kept = c_runtime::TakeFlags();
    const Extended value = Extended::FromDecimal(digits, scale);
    if ((c_runtime::TakeFlags() & kOverflowFlag) != 0) std::feraiseexcept(FE_OVERFLOW);
    c_runtime::RaiseFlags(kept);
    return value.ToLongDouble();
  }
};
#endif

// The error number of the flags raised since the last check: division by
// zero 11, then overflow 6, then invalid operation 5, or 0; clears them.
template <class R>
int ArithmeticErrorOf() {
  const unsigned raised = RealForm<R>::TakeFlags();
  if (raised == 0) return 0;
  if ((raised & kDivideByZeroFlag) != 0) return kDivisionByZero;
  if ((raised & kOverflowFlag) != 0) return kOverflow;
  return kBadArgument;
}

template <class R>
void CheckArithmeticOf(At at) {
  if (const int error = ArithmeticErrorOf<R>(); error != 0) Fail(error, at);
}

// The store to single precision as a value: the error number (0 when none)
// and the stored single in *stored.
template <class R>
int TryStoreOf(R x, float* stored) {
  if (const int error = ArithmeticErrorOf<R>(); error != 0) return error;
  if (RealForm<R>::IsNan(x)) return kBadArgument;
  if (RealForm<R>::IsInf(x)) return kOverflow;
  *stored = RealForm<R>::ToFloat(x);
  if (std::isinf(*stored)) {
    RealForm<R>::TakeFlags();  // the overflow of this store is reported here
    return kOverflow;
  }
  return 0;
}

template <class R>
float StoreOf(R x, At at) {
  float stored = 0;
  if (const int error = TryStoreOf<R>(x, &stored); error != 0) {
    Fail(error, at);
    return 0;
  }
  return stored;
}

template <class R>
R DivideOf(R x, R y, At at) {
  if (y == 0) {
    Fail(kDivisionByZero, at);
    return R(0);
  }
  return x / y;
}

// Rounded to a whole number, ties to even, then checked against [low, high]
// (a NaN fails too): false outside, else the integer in *out.
template <class R>
bool TryToIntegerOf(R x, R low, R high, int32_t* out) {
  const R r = RealForm<R>::RoundToWhole(x);
  if (!(r >= low && r <= high)) return false;
  *out = RealForm<R>::WholeToInt32(r);
  return true;
}

// The conversions: error 6 outside the range.
template <class R>
bool TryToInt16Of(R x, int32_t* out) {
  return TryToIntegerOf<R>(x, R(-32768), R(32767), out);
}

template <class R>
bool TryToInt32Of(R x, int32_t* out) {
  return TryToIntegerOf<R>(x, R(-2147483647 - 1), R(2147483647), out);
}

template <class R>
int16_t RoundToInt16Of(R x, At at) {
  int32_t v = 0;
  if (!TryToInt16Of<R>(x, &v)) Fail(kOverflow, at);
  return static_cast<int16_t>(v);
}

template <class R>
int32_t ToInt32Of(R x, At at) {
  int32_t v = 0;
  if (!TryToInt32Of<R>(x, &v)) Fail(kOverflow, at);
  return v;
}

}  // namespace haldup::c_runtime
