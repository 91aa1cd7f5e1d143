#include "edition_c/progress.h"

#include <cstring>

#include "edition_c/locations.h"
#include "edition_c/texts.h"

namespace haldup::edition_c {

void ShowProgress(c_runtime::Console& console, float done, float total) {
  using c_runtime::Real;
  const Real share = c_runtime::Divide(Real{done} * 100, total, loc::kPercentage);
  const float percentage = c_runtime::ToInt16(share, loc::kPercentage);
  console.ColumnMove(1, loc::kProgressColumn);

  // The number write and the text write of "%   ". From column 1, when the
  // screen is wide enough for both, neither wraps, and one text write of both
  // puts the same bytes on the screen with one write to the terminal instead of
  // two: this runs once per row.
  char text[c_runtime::kNumberTextMax + kPercentText.size()];
  const size_t number = c_runtime::NumberText(percentage, text);
  if (number + kPercentText.size() <= static_cast<size_t>(console.width())) {
    std::memcpy(text + number, kPercentText.data(), kPercentText.size());
    console.TextWrite(std::string_view(text, number + kPercentText.size()));
  } else {
    console.NumberWrite(percentage);
    console.TextWrite(kPercentText);
  }
}

}  // namespace haldup::edition_c
