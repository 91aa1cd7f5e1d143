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

#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/process.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

struct Layout {
  const char* what;
  int32_t width, height;
  bool padded_rows;       // rows of the width rounded up to 4 bytes, or packed
  bool size_image;        // biSizeImage holds the pixel bytes, or 0
  size_t bytes_after;     // bytes after the last row
};

std::string Source(const Layout& l) {
  std::string bytes = BmpHeader(l.width, l.height);
  const int64_t row = l.padded_rows ? (int64_t{l.width} + 3) / 4 * 4 : l.width;
  const int64_t pixels = l.width > 0 && l.height > 0 ? row * l.height : 0;
  Put32(bytes, 34, l.size_image ? static_cast<uint32_t>(pixels) : 0);
  Put32(bytes, 2, static_cast<uint32_t>(1078 + pixels));
  for (int64_t i = 0; i < pixels; ++i) bytes += static_cast<char>(i * 7);
  bytes.append(l.bytes_after, '\0');
  return bytes;
}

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
  const Layout refused[] = {
      {"Pillow's 498 x 100 grey (rows of 500 bytes)", 498, 100, true, false, 0},
      {"the same with biSizeImage", 498, 100, true, true, 0},
      {"biSizeImage and 2 bytes of padding after", 498, 100, true, true, 2},
      {"1 x 1: one row of 4 bytes", 1, 1, true, false, 0},
      {"161 x 97", 161, 97, true, true, 0},
      {"6 x 2, an even size that halving would take", 6, 2, true, false, 0},
  };
  // Another refused header: the same file, compressed.
  for (Edition edition : kEditions) {
    for (const char* op : {"/1", "*1", "/2"}) {
      for (const Layout& l : refused) {
        SCOPED_TRACE(std::string(edition.program) + " " + op + ": " + l.what);
        std::string compressed = Source(l);
        Put32(compressed, 30, 1);
        const Outcome want = RunOn(edition, op, compressed);
        ASSERT_NE(want.shown.find(kDataErrorText), std::string::npos) << want.shown;
        const Outcome got = RunOn(edition, op, Source(l));
        EXPECT_EQ(got.status, want.status);
        EXPECT_EQ(got.shown, want.shown);
        EXPECT_EQ(got.files, want.files);
      }
    }
  }
}

TEST(AllEditions, PackedRowsAndOtherSizesAreStillRead) {
  const Layout accepted[] = {
      {"the tool's own 498 x 100 output", 498, 100, false, true, 0},
      {"packed, 3 bytes of transfer padding", 498, 100, false, true, 3},
      {"packed, 128 bytes of transfer padding, no biSizeImage", 498, 100, false, false, 128},
      {"packed 1 x 1", 1, 1, false, true, 0},
      {"a multiple of 4 wide, padded or not", 500, 2, true, true, 0},
      {"width 0 (B reads no source of the header alone)", 0, 4, false, false, 4},
      {"height 0", 6, 0, false, false, 4},
      {"negative height", 6, -2, false, false, 12},
      {"negative width", -6, 2, false, false, 12},
  };
  for (Edition edition : kEditions) {
    for (const char* op : {"/1", "*1"}) {
      for (const Layout& l : accepted) {
        SCOPED_TRACE(std::string(edition.program) + " " + op + ": " + l.what);
        const Outcome got = RunOn(edition, op, Source(l));
        EXPECT_EQ(got.shown.find(kDataErrorText), std::string::npos) << got.shown;
      }
    }
  }
}

}  // namespace
}  // namespace haldup::testing
