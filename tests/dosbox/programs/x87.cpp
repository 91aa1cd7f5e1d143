// X87.EXE: edition C's arithmetic on DOS, on the x87 with a 64-bit
// significand, its exceptions masked and read from the status word. Writes to
// standard output one line for each case: its name, the value (a whole number
// where there is one) and the run-time error it ended with (0 for none).
#include <cstdint>

#include "edition_c/runtime/numbers.h"
#include "edition_c/runtime/run_error.h"
#include "tests/dosbox/programs/words.h"

namespace {

using namespace haldup::c_runtime;
using haldup::dosbox_test::Line;

constexpr At kAt{100};

void Show(const char* name, int64_t value) {
  const std::optional<RuntimeError> error = TakeRunError();
  Line line;
  line.Text(name).Text(" ").Number(value).Text(" ").Number(error ? error->number : 0).WriteTo(1);
}

// Values the compiler cannot fold.
volatile long double zero = 0.0L;
volatile long double one = 1.0L;
volatile long double big = 1.0e4000L;
volatile long double odd = 16777217.0L;
volatile long double not_a_number = __builtin_nanl("");

}  // namespace

int main() {
  SetUpFloatingPoint();
  TakeRunError();
  // A store rounds to single precision: 2^24 + 1 is 2^24 there.
  Show("store 16777217", static_cast<int64_t>(Store(odd, kAt)));
  // The 64-bit significand: 2^63 + 1 keeps its last bit.
  volatile long double wide = 9223372036854775808.0L;
  wide = wide + one;
  Show("wide low bit", (wide - 9223372036854775808.0L) == one);
  Show("store beyond single", static_cast<int64_t>(Store(big, kAt) > 0));
  Show("store nan", static_cast<int64_t>(Store(not_a_number, kAt) == 0));
  Show("divide by zero", static_cast<int64_t>(Divide(one, zero, kAt)));
  Show("divide 0 by 0", static_cast<int64_t>(Divide(zero, zero, kAt)));
  Show("divide 7 by 2 rounds to int16", RoundToInt16(Divide(7.0L * one, 2.0L, kAt), kAt));
  Show("round 2.5", RoundToInt16(2.5L * one, kAt));
  Show("round 40000", RoundToInt16(40000.0L * one, kAt));
  Show("to int32 3e9", ToInt32(3.0e9L * one, kAt));
  Show("to int32 -2147483648", ToInt32(-2147483648.0L * one, kAt));
  Show("int quotient 7 by 0", IntQuotient(7.0L * one, zero, kAt));
  Show("int quotient -32768 by -1", IntQuotient(-32768.0L * one, -one, kAt));
  Show("int remainder -7 by 2", IntRemainder(-7.0L * one, 2.0L * one, kAt));
  // The flags raised by plain arithmetic, read by the check.
  volatile long double product = big * big;
  CheckArithmetic(kAt);
  Show("overflow", product > 0);
  volatile long double quotient = one / zero;
  CheckArithmetic(kAt);
  Show("x87 division by zero", quotient > 0);
  volatile long double invalid = (big * big) - (big * big);
  TakeRunError();
  SetUpFloatingPoint();
  invalid = zero / zero;
  CheckArithmetic(kAt);
  Show("invalid", invalid == invalid);
  // The status word's own exception flags after a division by zero.
  SetUpFloatingPoint();
  quotient = one / zero;
  uint16_t status = 0;
  asm volatile("fnstsw %0" : "=m"(status));
  Show("status word after 1/0", status & 0x3F);
  // Masked: none of them trapped, and the run goes on.
  Show("after", static_cast<int64_t>(Store(3.0L * one, kAt)));
  return 0;
}
