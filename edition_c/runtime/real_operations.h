// The rules of numbers.h written once for both forms of edition C's arithmetic:
// the x87 unit's long double, where there is one, and Extended, computed with
// integers on every CPU. numbers.cpp instantiates them for Real; the
// differential test instantiates both and holds one against the other.
#pragma once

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
  static Extended FromDecimal(DecimalReader& digits, int64_t scale) { return digits.Finish(scale); }
  static Extended FromDecimal(std::string_view digits, int64_t scale) {
    return Extended::FromDecimal(digits, scale);
  }
};

#if HALDUP_HAVE_X87
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double is the x87 extended format on x86");

// The x87 unit's exception flags and control word, and the SSE unit's, where
// the compiler computes float and double there (x86-64): the flags of both
// are the run's, as they are the C library's.
namespace x87 {

// The exception bits of the status word (and of MXCSR, the same places):
// invalid operation, division by zero, overflow.
inline constexpr unsigned kInvalid = 0x01;
inline constexpr unsigned kDivideByZero = 0x04;
inline constexpr unsigned kOverflow = 0x08;
inline constexpr unsigned kAllExceptions = 0x3F;
// The control word of the run: every exception masked (they are read from the
// flags instead of trapping), precision control 64-bit significand (bits 8-9 =
// 11), rounding to nearest (bits 10-11 = 00).
inline constexpr unsigned short kRunControl = 0x037F;
// MXCSR's rounding control (bits 13-14, 00 to nearest).
inline constexpr unsigned kSseRounding = 0x6000;

inline unsigned RaisedFlags() {
  unsigned short status;
  __asm__ volatile("fnstsw %0" : "=am"(status));
  unsigned raised = status & kAllExceptions;
#if defined(__SSE_MATH__)
  unsigned mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  raised |= mxcsr & kAllExceptions;
#endif
  return raised;
}

// Clears the bits of `mask` in MXCSR, where float and double are computed
// in SSE; nothing elsewhere.
inline void ClearInMxcsr([[maybe_unused]] unsigned mask) {
#if defined(__SSE_MATH__)
  unsigned mxcsr;
  __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
  mxcsr &= ~mask;
  __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
#endif
}

inline void ClearFlags() {
  __asm__ volatile("fnclex");
  ClearInMxcsr(kAllExceptions);
}

// The run's control word, and round to nearest in MXCSR too.
inline void SetRunControl() {
  const unsigned short control = kRunControl;
  __asm__ volatile("fldcw %0" : : "m"(control));
  ClearInMxcsr(kSseRounding);
}

// Raises the overflow flag as an operation that overflows does: the largest
// finite value squared (its precision flag goes with it, which no check reads).
inline void RaiseOverflow() {
  const long double largest = std::numeric_limits<long double>::max();
  __asm__ volatile("fldt %0\n\tfmul %%st(0), %%st\n\tfstp %%st(0)" : : "m"(largest) : "st");
}

}  // namespace x87

template <>
struct RealForm<long double> {
  static constexpr unsigned kReported = x87::kDivideByZero | x87::kOverflow | x87::kInvalid;
  static unsigned TakeFlags() {
    const unsigned raised = x87::RaisedFlags() & kReported;
    if (raised == 0) return 0;
    x87::ClearFlags();
    return ((raised & x87::kInvalid) != 0 ? kInvalidFlag : 0u) |
           ((raised & x87::kDivideByZero) != 0 ? kDivideByZeroFlag : 0u) |
           ((raised & x87::kOverflow) != 0 ? kOverflowFlag : 0u);
  }
  static void ClearFlags() { x87::ClearFlags(); }
  static bool IsNan(long double x) { return __builtin_isnan(x); }
  static bool IsInf(long double x) { return __builtin_isinf(x); }
  static float ToFloat(long double x) { return static_cast<float>(x); }  // round to nearest even
  // Whatever the current rounding mode: the run sets round to nearest, but a
  // conversion must not depend on it. The portable rounding on the same bits.
  static long double RoundToWhole(long double x) { return Extended(x).RoundToWhole().ToLongDouble(); }
  static int32_t WholeToInt32(long double x) { return static_cast<int32_t>(x); }
  // The conversion of every CPU (Extended's, the same bits): an overflow it
  // meets is raised on the unit, for the check that follows to see.
  static long double FromDecimal(DecimalReader& digits, int64_t scale) {
    const unsigned kept = c_runtime::TakeFlags();
    const Extended value = digits.Finish(scale);
    if ((c_runtime::TakeFlags() & kOverflowFlag) != 0) x87::RaiseOverflow();
    c_runtime::RaiseFlags(kept);
    return value.ToLongDouble();
  }
  static long double FromDecimal(std::string_view digits, int64_t scale) {
    DecimalReader reader;
    for (const char c : digits) reader.Append(static_cast<unsigned>(c - '0'));
    return FromDecimal(reader, scale);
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
