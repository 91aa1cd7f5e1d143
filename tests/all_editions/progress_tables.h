// The table of each edition's progress texts, as a run without a terminal
// leaves them. The progress test holds each edition's Linux program to it;
// the DOS comparison (tests/dosbox_tables) runs the same sources on the DOS
// programs too and holds their outcome to the Linux programs'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/progress.h"

namespace haldup::testing {

// Run as `op in.bmp out.bmp` on ProgressSource(w, h).
struct ProgressCase {
  Edition edition;
  const char* op;
  int32_t w, h;
  std::string shown;  // standard output for edition A, standard error for B and C
};

inline std::vector<ProgressCase> ProgressTable() {
  return {
      // 3 rows: 2 of 3 truncate to 66 and round to 67.
      {Edition::kA, "/1", 8, 6, "33% 66% 100% \r\n"},
      {Edition::kB, "/1", 8, 6, "\r33%\r67%\r100%\r\n"},
      {Edition::kC, "/1", 8, 6, "\r\n\r 33 %   \r 67 %   \r 100 %   \r\n"},
      // 7 rows, no ties.
      {Edition::kA, "*1", 8, 7, "14% 28% 42% 57% 71% 85% 100% \r\n"},
      {Edition::kB, "*1", 8, 7, "\r14%\r29%\r43%\r57%\r71%\r86%\r100%\r\n"},
      {Edition::kC, "*1", 8, 7, "\r\n\r 14 %   \r 29 %   \r 43 %   \r 57 %   \r 71 %   \r 86 %   \r 100 %   \r\n"},
      // 8 rows: 12.5, 37.5, 62.5 and 87.5 are ties.
      {Edition::kA, "/1", 8, 16, "12% 25% 37% 50% 62% 75% 87% 100% \r\n"},
      {Edition::kB, "/1", 8, 16, "\r13%\r25%\r38%\r50%\r63%\r75%\r88%\r100%\r\n"},
      {Edition::kC, "/1", 8, 16,
       "\r\n\r 12 %   \r 25 %   \r 38 %   \r 50 %   \r 62 %   \r 75 %   \r 88 %   \r 100 %   \r\n"},
      // 200 rows: every other row is a tie.
      {Edition::kA, "*1", 8, 200, ExpectedPass(Edition::kA, 200, false)},
      {Edition::kB, "*1", 8, 200, ExpectedPass(Edition::kB, 200)},
      {Edition::kC, "*1", 8, 200, "\r\n" + ExpectedPass(Edition::kC, 200)},
      // No rows: the pass's line end alone (the source holds one byte after
      // its header block, which edition B needs).
      {Edition::kA, "/1", 8, 0, "\r\n"},
      {Edition::kB, "/1", 8, 0, "\r\n"},
      {Edition::kC, "/1", 8, 0, "\r\n\r\n"},
  };
}

// MakeBmp(w, h), and for no rows one byte after the header block, which
// edition B needs.
inline std::string ProgressSource(int32_t w, int32_t h) { return MakeBmp(w, h) + (h == 0 ? "\x5a" : ""); }

}  // namespace haldup::testing
