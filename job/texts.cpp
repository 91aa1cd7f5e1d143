/*
 * Builds the usage screen's lines afresh on each call; only the second depends on the edition.
 */
#include "job/texts.h"

#include "job/version.h"

namespace haldup::job {

std::array<std::string, 7> UsageLines(char edition) {
  // For 'B' the line starts "(edition B, version " and ends with kVersion and ")".
  std::string edition_line = "(edition ";
  edition_line += edition;
  edition_line += ", version ";
  edition_line += kVersion;
  edition_line += ")";
  return {
      std::string(kProgramName),
      edition_line,
      "usage: >haldup.exe ?n sourcename.bmp targetname.bmp",
      "char `?` is:",
      "      / -compression in 2 times (till 4 points)",
      "      * -stretching  in 2 times",
      "n -number of transformations (1 to 9)",
  };
}

}  // namespace haldup::job
