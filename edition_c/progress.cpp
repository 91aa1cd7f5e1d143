#include "edition_c/progress.h"

#include <algorithm>

#include "edition_c/locations.h"
#include "edition_c/texts.h"

namespace haldup::edition_c {

void ShowProgress(c_runtime::Console& console, float done, float total) {
  using c_runtime::Real;
  const Real share = c_runtime::Divide(Real{done} * 100, total, loc::kPercentage);
  const float percentage = c_runtime::ToInt16(share, loc::kPercentage);

  // Column move to column 1, number write of the percentage and text write of
  // "%   ". When the screen is wide enough for both texts, neither wraps, and
  // the return to column 1 with both texts is one write to the terminal
  // instead of two: this runs once per row.
  char text[c_runtime::kNumberTextMax + kPercentText.size()];
  const size_t number = c_runtime::NumberText(percentage, text);
  if (number + kPercentText.size() <= static_cast<size_t>(console.width())) {
    // A copy the compiler makes in place: the checked library copy that the
    // hardened build would call here, once per row, adds its pages of the C
    // library to the run's resident memory. The array holds the longest number
    // and the text.
    std::copy(kPercentText.begin(), kPercentText.end(), text + number);
    console.RewriteRow(std::string_view(text, number + kPercentText.size()));
  } else {
    console.ColumnMove(1, loc::kProgressColumn);
    console.NumberWrite(percentage);
    console.TextWrite(kPercentText);
  }
}

}  // namespace haldup::edition_c
