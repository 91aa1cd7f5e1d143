/*
 * Builds the edition lines at compile time, so a usage screen only picks one by letter and gets
 * views, with no text copied.
 */
#include "job/texts.h"

#include "job/text_field.h"
#include "job/version.h"

namespace haldup::job {
namespace {

// "(edition A, version 1.2.3)": room for any version of a few numbers.
using EditionLine = TextField<64>;

constexpr EditionLine MakeEditionLine(char edition) {
  EditionLine line;
  line.Assign("(edition ");
  line.Append(edition);
  line.Append(", version ");
  line.Append(kVersion);
  line.Append(")");
  return line;
}

// Keep the order of kEditionLines: an index found here is used there.
constexpr char kEditions[] = {'A', 'B', 'C'};
constexpr EditionLine kEditionLines[] = {MakeEditionLine('A'), MakeEditionLine('B'), MakeEditionLine('C')};
// A version over 42 bytes (63 less 21 fixed) would push out the ')'; all lines are equally long,
// so one check serves.
static_assert(kEditionLines[0].view().back() == ')', "the version fits the edition line");

}  // namespace

std::array<std::string_view, 7> UsageLines(char edition) {
  // The search stops at the last index, so an unlisted letter gets C's line.
  size_t which = 0;
  while (which + 1 < sizeof kEditions && kEditions[which] != edition) ++which;
  return {
      kProgramName,
      kEditionLines[which].view(),
      "usage: >haldup.exe ?n sourcename.bmp targetname.bmp",
      "char `?` is:",
      "      / -compression in 2 times (till 4 points)",
      "      * -stretching  in 2 times",
      "n -number of transformations (1 to 9)",
  };
}

}  // namespace haldup::job
