// The texts edition C shows: its usage screen and the two messages of a pass.
#pragma once

#include <array>
#include <string_view>

namespace haldup::edition_c {

// The name line stands after a tab to this column.
inline constexpr int kUsageNameColumn = 20;

// The seven lines of the usage screen, each written and followed by a line
// break; the first after a tab to kUsageNameColumn.
inline constexpr std::array<std::string_view, 7> kUsageScreen = {
    "HALDUP.EXE",
    "(edition C, version 0.1.0)",
    "usage: >haldup.exe ?n sourcename.bmp targetname.bmp",
    "char `?` is:",
    "      / -compression in 2 times (till 4 points)",
    "      * -stretching  in 2 times",
    "n -number of transformations (1 to 9)",
};

// The source is no image of the accepted kind.
inline constexpr std::string_view kDataErrorMessage = "Data error in source file";
// The source's dimensions do not allow the operation.
inline constexpr std::string_view kSizeMessage =
    "The inadmissible size, transformation it is impossible";

// The progress text after the percentage's number text.
inline constexpr std::string_view kPercentText = "%   ";

}  // namespace haldup::edition_c
