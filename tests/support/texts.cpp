/*
 * Keeps the usage wording in UsageLines and derives both joined forms from it, one with CR LF
 * after every line, one with "\n" between lines. A change to a line there reaches both.
 */
#include "tests/support/texts.h"

namespace haldup::testing {

std::vector<std::string> UsageLines(Edition edition) {
  // Only C has a layout of its own; the other editions share the second list and differ there just
  // in the letter.
  if (edition == Edition::kC) {
    // The name after a tab to column 20, no blank in front of the others but
    // the six of the two operation lines.
    return {std::string(19, ' ') + "HALDUP.EXE",
            std::string("(edition ") + edition.letter + ", version " + HALDUP_VERSION + ")",
            "usage: >haldup.exe ?n sourcename.bmp targetname.bmp",
            "char `?` is:",
            "      / -compression in 2 times (till 4 points)",
            "      * -stretching  in 2 times",
            "n -number of transformations (1 to 9)"};
  }
  return {" `HALDUP.EXE`",
          std::string(" (edition ") + edition.letter + ", version " + HALDUP_VERSION + ")",
          " usage: >haldup.exe ?n sourcename.bmp targetname.bmp",
          " char `?` is:",
          "       / -compression in 2 times (till 4 points)",
          "       * -stretching  in 2 times",
          " n -number of transformations (1 to 9)"};
}

std::string UsageText(Edition edition) {
  std::string text;
  for (const std::string& line : UsageLines(edition)) text += line + "\r\n";
  return text;
}

std::string UsageOnScreen(Edition edition) {
  const std::vector<std::string> lines = UsageLines(edition);
  // Starting from the first line puts a break before each later one and none at the end; this
  // relies on the list never being empty.
  std::string screen = lines[0];
  for (size_t i = 1; i < lines.size(); ++i) screen += "\n" + lines[i];
  return screen;
}

}  // namespace haldup::testing
