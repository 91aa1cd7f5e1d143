// Sources whose rows are padded to a multiple of 4 bytes, as every ordinary
// BMP writer stores them, are refused by every edition exactly as a source
// with another refused header is (a compressed one): the same texts, status
// and files. Packed rows, with or without a few bytes after them, and sizes of
// 0 or below are still read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/all_editions/padded_rows_tables.h"
#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/process.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

struct Outcome {
  int status;
  std::string shown;
  std::vector<std::string> files;
};

Outcome RunOn(Edition edition, const std::string& op, const std::string& source) {
  TempDir dir;
  WriteFile(dir / "in.bmp", source);
  ProcessResult r = RunProcess(BinaryPath(edition.program), {op, "in.bmp", "out.bmp"}, dir.path());
  Outcome o{r.exit_status, ShownWithoutATerminal(edition, r), {}};
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    o.files.push_back(entry.path().filename().string());
  }
  std::sort(o.files.begin(), o.files.end());
  return o;
}

TEST(AllEditions, PaddedRowsAreRefusedAsAnotherRefusedHeader) {
  // Another refused header: the same file, compressed.
  for (Edition edition : kEditions) {
    for (const char* op : kPaddedRefusedOps) {
      for (const PaddedLayout& l : PaddedRefusedTable()) {
        SCOPED_TRACE(std::string(edition.program) + " " + op + ": " + l.what);
        const Outcome want = RunOn(edition, op, CompressedPaddedSource(l));
        ASSERT_NE(want.shown.find(kDataErrorText), std::string::npos) << want.shown;
        const Outcome got = RunOn(edition, op, PaddedSource(l));
        EXPECT_EQ(got.status, want.status);
        EXPECT_EQ(got.shown, want.shown);
        EXPECT_EQ(got.files, want.files);
      }
    }
  }
}

TEST(AllEditions, PackedRowsAndOtherSizesAreStillRead) {
  for (Edition edition : kEditions) {
    for (const char* op : kPaddedAcceptedOps) {
      for (const PaddedLayout& l : PaddedAcceptedTable()) {
        SCOPED_TRACE(std::string(edition.program) + " " + op + ": " + l.what);
        const Outcome got = RunOn(edition, op, PaddedSource(l));
        EXPECT_EQ(got.shown.find(kDataErrorText), std::string::npos) << got.shown;
      }
    }
  }
}

}  // namespace
}  // namespace haldup::testing
