// The decimal text of a number that is not whole, which edition C never
// writes: seven significant digits, a single's worth, in the general form of
// the C library's "%.7Lg" conversion of the same value, byte for byte.
#pragma once

#include <cstddef>

#include "edition_c/runtime/extended.h"

namespace haldup::c_runtime {

// The longest such text: a sign, seven digits, a point and an exponent of up
// to four digits with its sign ("-1.234567e-4951").
inline constexpr size_t kGeneralTextMax = 16;

// Writes the text of x into `out` (kGeneralTextMax bytes or more) and yields
// its length: the value rounded to seven significant digits, to nearest with
// ties to even on its exact binary value; written as a fixed-point number when
// the rounded value's decimal exponent X is from -4 to 6, else as a digit, a
// point, the other digits and "e" with the exponent's sign and at least two of
// its digits; trailing zeros of the fraction and a point left alone go. Zero
// is "0", the infinities "inf" and "-inf", a NaN "nan" (or "-nan").
size_t GeneralText(Extended x, char* out);

}  // namespace haldup::c_runtime
