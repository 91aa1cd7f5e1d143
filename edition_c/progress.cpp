#include "edition_c/progress.h"

#include "edition_c/locations.h"
#include "edition_c/texts.h"

namespace haldup::edition_c {

void ShowProgress(c_runtime::Console& console, float done, float total) {
  using c_runtime::Real;
  const Real share = c_runtime::Divide(Real{done} * 100, total, loc::kPercentage);
  const float percentage = c_runtime::ToInt16(share, loc::kPercentage);

  // Column move to column 1, number write of the percentage and text write of
  // "%   ". The console holds the text back, so the three reach the terminal
  // in one write.
  console.ColumnMove(1, loc::kProgressColumn);
  console.NumberWrite(percentage);
  console.TextWrite(kPercentText);
}

}  // namespace haldup::edition_c
