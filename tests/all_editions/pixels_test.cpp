// The image each edition leaves, byte for byte: on sources whose blocks meet
// every remainder of the rounded average, the expected rows written out by
// hand; on sources of odd and even sizes through one and more passes, the
// rows worked out pixel by pixel (bmp.h). One table for the three editions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/all_editions/pixels_tables.h"
#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/process.h"

namespace haldup::testing {
namespace {

TEST(AllEditions, HalveAndDoubleEveryPixelAlike) {
  for (Edition edition : kEditions) {
    for (const PixelsCase& c : PixelsTable()) {
      SCOPED_TRACE(std::string(edition.program) + " " + c.op + " " + std::to_string(c.w) + "x" +
                   std::to_string(c.h));
      TempDir dir;
      WriteFile(dir / "in.bmp", PixelsSource(c));
      ProcessResult r = RunProcess(BinaryPath(edition.program), {c.op, "in.bmp", "out.bmp"}, dir.path());
      EXPECT_EQ(r.exit_status, 0);
      // The header block is the source's but for the sizes.
      EXPECT_TRUE(ReadFile(dir / "out.bmp") == BmpHeader(c.new_w, c.new_h) + c.pixels);
    }
  }
}

// The result of `op` on MakeBmp(w, h) worked out pixel by pixel, pass by pass.
std::string ExpectedResult(const std::string& op, int32_t w, int32_t h) {
  std::string pixels = Pixels(MakeBmp(w, h));
  for (int pass = 0; pass < op[1] - '0'; ++pass) {
    if (op[0] == '/') {
      pixels = HalvedPixels(pixels, w, h);
      w /= 2;
      h /= 2;
    } else {
      pixels = DoubledPixels(pixels, w, h);
      w *= 2;
      h *= 2;
    }
  }
  return BmpHeader(w, h) + pixels;
}

TEST(AllEditions, HalveAndDoubleAsWorkedOutPixelByPixel) {
  for (Edition edition : kEditions) {
    for (const PixelsSize& c : PixelsSizeTable()) {
      SCOPED_TRACE(std::string(edition.program) + " " + c.op + " " + std::to_string(c.w) + "x" +
                   std::to_string(c.h));
      TempDir dir;
      WriteFile(dir / "in.bmp", MakeBmp(c.w, c.h));
      ProcessResult r = RunProcess(BinaryPath(edition.program), {c.op, "in.bmp", "out.bmp"}, dir.path());
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_TRUE(ReadFile(dir / "out.bmp") == ExpectedResult(c.op, c.w, c.h));
    }
  }
}

}  // namespace
}  // namespace haldup::testing
