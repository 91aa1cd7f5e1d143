// The image each edition leaves, byte for byte: on sources whose blocks meet
// every remainder of the rounded average, the expected rows written out by
// hand; on sources of odd and even sizes through one and more passes, the
// rows worked out pixel by pixel (bmp.h). One table for the three editions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/process.h"

namespace haldup::testing {
namespace {

struct Case {
  const char* op;
  int32_t w, h;
  std::vector<std::vector<uint8_t>> rows;  // the source's rows, in file order
  int32_t new_w, new_h;
  std::string pixels;  // the target's rows
};

TEST(AllEditions, HalveAndDoubleEveryPixelAlike) {
  const Case cases[] = {
      // Blocks of sums 2 (rounds up), 1 (down), 3 (up), 1019, 1020, 100, 12 and 1.
      {"/1", 16, 2,
       {{0, 0, 0, 0, 1, 1, 255, 255, 255, 255, 10, 20, 3, 3, 1, 0},
        {0, 2, 1, 0, 1, 0, 255, 254, 255, 255, 30, 40, 3, 3, 0, 0}},
       8, 1, std::string("\x01\x00\x01\xff\xff\x19\x03\x00", 8)},
      // Row i of the target averages source rows 2i and 2i + 1 (each block
      // sums to 2 mod 4 and rounds up).
      {"/1", 8, 4,
       {{0, 1, 2, 3, 4, 5, 6, 7}, {10, 11, 12, 13, 14, 15, 16, 17},
        {20, 21, 22, 23, 24, 25, 26, 27}, {30, 31, 32, 33, 34, 35, 36, 37}},
       4, 2, std::string("\x06\x08\x0a\x0c\x1a\x1c\x1e\x20", 8)},
      {"*1", 3, 2, {{0, 1, 2}, {10, 11, 12}}, 6, 4,
       std::string("\x00\x00\x01\x01\x02\x02"
                   "\x00\x00\x01\x01\x02\x02"
                   "\x0a\x0a\x0b\x0b\x0c\x0c"
                   "\x0a\x0a\x0b\x0b\x0c\x0c",
                   24)},
  };
  for (Edition edition : kEditions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(edition.program) + " " + c.op + " " + std::to_string(c.w) + "x" +
                   std::to_string(c.h));
      TempDir dir;
      WriteFile(dir / "in.bmp", MakeBmp(c.w, c.h, [&](int x, int y) { return c.rows[y][x]; }));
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
  struct Size {
    const char* op;
    int32_t w, h;
  };
  const Size cases[] = {{"/1", 16, 8}, {"/2", 96, 100}, {"/3", 64, 24}, {"/1", 8, 2},
                        {"*1", 7, 3},  {"*2", 5, 1},    {"*3", 4, 3},  {"*1", 1024, 3}};
  for (Edition edition : kEditions) {
    for (const Size& c : cases) {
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
