// The progress line of a scaling pass.
#pragma once

#include "edition_c/runtime/console.h"

namespace haldup::edition_c {

// Shows the progress line for `done` of `total` rows at column 1 of the
// cursor's row: the number text of the percentage, (done x 100) / total rounded
// to the nearest integer with ties to even, then "%   ". For 3 of 8 rows the row
// reads " 38 %   ".
void ShowProgress(c_runtime::Console& console, float done, float total);

}  // namespace haldup::edition_c
