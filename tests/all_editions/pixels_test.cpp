// The image each edition leaves, byte for byte, on sources whose blocks meet
// every remainder of the rounded average; the expected rows are written out
// by hand.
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
      {"*1", 3, 2, {{0, 1, 2}, {10, 11, 12}}, 6, 4,
       std::string("\x00\x00\x01\x01\x02\x02"
                   "\x00\x00\x01\x01\x02\x02"
                   "\x0a\x0a\x0b\x0b\x0c\x0c"
                   "\x0a\x0a\x0b\x0b\x0c\x0c",
                   24)},
  };
  for (Edition edition : kEditions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(ProgramName(edition)) + " " + c.op);
      TempDir dir;
      WriteFile(dir / "in.bmp", MakeBmp(c.w, c.h, [&](int x, int y) { return c.rows[y][x]; }));
      ProcessResult r = RunProcess(BinaryPath(ProgramName(edition)), {c.op, "in.bmp", "out.bmp"}, dir.path());
      EXPECT_EQ(r.exit_status, 0);
      // The header block is the source's but for the sizes.
      EXPECT_TRUE(ReadFile(dir / "out.bmp") == BmpHeader(c.new_w, c.new_h) + c.pixels);
    }
  }
}

}  // namespace
}  // namespace haldup::testing
