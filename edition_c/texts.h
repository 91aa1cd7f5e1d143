// How edition C sets out the texts every edition shows (job/texts.h).
#pragma once

#include <string_view>

namespace haldup::edition_c {

// The name line stands after a tab to this column.
inline constexpr int kUsageNameColumn = 20;

// The progress text after the percentage's number text.
inline constexpr std::string_view kPercentText = "%   ";

}  // namespace haldup::edition_c
