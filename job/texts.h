// The texts every edition shows: the usage screen's lines and the two messages
// of a scaling pass (the one for a run without the memory it needs is DOS's,
// in dos/error.h). Each edition sets them out its own way (indent, line ends,
// the tab before the name line).
#pragma once

#include <array>
#include <string_view>

namespace haldup::job {

// The name the tool gives itself on the first line of its usage screen.
inline constexpr std::string_view kProgramName = "HALDUP.EXE";

// The usage screen's seven lines, bare: the first is kProgramName, the second
// names the edition (its letter, 'A', 'B' or 'C') and the version. The views
// are of texts that last for the whole program.
std::array<std::string_view, 7> UsageLines(char edition);

// The source is no image of the accepted kind.
inline constexpr std::string_view kDataErrorMessage = "Data error in source file";
// The source's dimensions do not allow the operation.
inline constexpr std::string_view kSizeMessage =
    "The inadmissible size, transformation it is impossible";

}  // namespace haldup::job
