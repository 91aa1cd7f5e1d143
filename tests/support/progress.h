// The progress texts a pass is expected to show, computed apart from the
// programs: the percentage of rows done × 100 ÷ rows in total is taken as an
// exact fraction of integers and rounded by each edition's rule, so neither
// floating point nor any of the programs' own formulas takes part. The
// self-test holds it to rows written out by hand.
#pragma once

#include <string>

#include "tests/support/editions.h"

namespace haldup::testing {

// The percentage for `done` of `total` rows: truncated toward zero (edition
// A), rounded half up (B) or rounded half to even (C).
int ExpectedPercentage(Edition edition, int done, int total);

// One progress text in its edition's layout: "66% " (A), "67%" (B),
// " 67 %   " (C).
std::string ExpectedProgressText(Edition edition, int done, int total);

// The bytes of one pass over `rows` rows: each text, preceded by a carriage
// return when `returns` (the move to column 1 of the cursor's row), then the
// line end that closes the pass.
std::string ExpectedPass(Edition edition, int rows, bool returns = true);

}  // namespace haldup::testing
