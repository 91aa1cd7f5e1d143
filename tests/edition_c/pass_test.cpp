// Successful runs of haldup-c: the screen they leave, the images they write, the
// derived header fields, and the size limits at their bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/edition_c/haldup_c.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

const std::string kDone = " 100 %";  // " 100 %   " with its trailing blanks trimmed

TEST(Run, TwoHalvingPassesShowAnEmptyRowThenOneFinishedRowPerPass) {
  TempDir dir;
  const std::string source = MakeBmp(32, 8);
  WriteFile(dir / "in.bmp", source);
  TerminalRun run = RunC(dir, {"/2", "in.bmp", "out.bmp"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(ShownRows(run), (std::vector<std::string>{"", kDone, kDone}));
  EXPECT_EQ(run.cursor_row, 3);
  EXPECT_EQ(run.cursor_col, 0);
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bmp", "out.bmp"}));
  EXPECT_EQ(ReadFile(dir / "in.bmp"), source);

  EXPECT_EQ(ParseBmp(ReadFile(dir / "out.bmp")).width, 8);
}

// The pixels of every edition's runs: tests/all_editions/pixels_test.cpp.
TEST(Run, TwoDoublingPassesShowAnEmptyRowThenOneFinishedRowPerPass) {
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(5, 3));
  TerminalRun run = RunC(dir, {"*2", "in.bmp", "out.bmp"});
  EXPECT_EQ(ShownRows(run), (std::vector<std::string>{"", kDone, kDone}));
  EXPECT_EQ(ReadFile(dir / "out.bmp").size(), 1078u + 240u);
}

TEST(Run, NinePassesThroughTheTempFile) {
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(2048, 512));
  TerminalRun run = RunC(dir, {"/9", "in.bmp", "out.bmp"});
  std::vector<std::string> expected(10, kDone);
  expected[0] = "";
  EXPECT_EQ(ShownRows(run), expected);
  BmpInfo info = ParseBmp(ReadFile(dir / "out.bmp"));
  EXPECT_EQ(info.width, 4);
  EXPECT_EQ(info.height, 1);
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bmp", "out.bmp"}));
}

// The progress texts a pass writes, in order, each at column 1 of its row.
std::vector<std::string> ProgressTexts(const std::string& raw) {
  std::vector<std::string> texts;
  size_t at = 0;
  while ((at = raw.find("%   ", at)) != std::string::npos) {
    size_t start = raw.rfind('\r', at);
    texts.push_back(raw.substr(start + 1, at + 4 - start - 1));
    at += 4;
  }
  return texts;
}

TEST(Run, ProgressRoundsTiesToEven) {
  {
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(8, 16));  // 8 target rows
    TerminalRun run = RunC(dir, {"/1", "in.bmp", "out.bmp"});
    EXPECT_EQ(ProgressTexts(run.raw),
              (std::vector<std::string>{" 12 %   ", " 25 %   ", " 38 %   ", " 50 %   ", " 62 %   ",
                                        " 75 %   ", " 88 %   ", " 100 %   "}));
  }
  {
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(8, 3));  // 3 source rows
    TerminalRun run = RunC(dir, {"*1", "in.bmp", "out.bmp"});
    EXPECT_EQ(ProgressTexts(run.raw),
              (std::vector<std::string>{" 33 %   ", " 67 %   ", " 100 %   "}));
  }
}

TEST(Run, ProgressOnAScreenTooNarrowForItWrapsBeforeThePercentSign) {
  // Eight columns hold " 100 " but not the "%   " after it, which the wrap
  // rule of a text write moves to the next row.
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(8, 1));
  TerminalRun run = RunC(dir, {"*1", "in.bmp", "out.bmp"}, 8);
  EXPECT_EQ(ShownRows(run), (std::vector<std::string>{"", " 100", "%"}));
  EXPECT_EQ(run.cursor_row, 3);
}

TEST(Header, DerivedFieldsAndEveryOtherByteCopied) {
  TempDir dir;
  std::string source = MakeBmp(640, 480);
  // Bytes the pass must carry over as they are: signature, reserved fields,
  // resolution, palette counts and colours; and a stale image size.
  source[0] = 'Q';
  Put16(source, 6, 0x1234);
  Put32(source, 34, 0);
  Put32(source, 38, 0xA0B0C0D0u);
  Put32(source, 50, 77);
  for (size_t i = 54; i < 1078; ++i) source[i] = static_cast<char>(i * 7);
  WriteFile(dir / "in.bmp", source);
  RunC(dir, {"/1", "in.bmp", "out.bmp"});
  const std::string out = ReadFile(dir / "out.bmp");
  ASSERT_EQ(out.size(), 1078u + 320u * 240u);
  EXPECT_EQ(Get32(out, 18), 320);
  EXPECT_EQ(Get32(out, 22), 240);
  EXPECT_EQ(Get32(out, 34), 320 * 240);
  EXPECT_EQ(Get32(out, 2), 1078 + 320 * 240);
  std::string expected = source.substr(0, 1078);
  for (size_t field : {2u, 18u, 22u, 34u}) expected.replace(field, 4, out.substr(field, 4));
  EXPECT_EQ(out.substr(0, 1078), expected);
}

TEST(Header, SizesBeyondTwentyFourBitsAreRoundedTiesToEven) {
  // 4100 x 16383 = 67,170,300 lies halfway between two values with 24
  // significant bits (steps of 8 there) and rounds to the even one; the file
  // size 67,171,382 rounds to 67,171,384. The source holds no pixel rows, so the
  // run stops at the first row after the header block is written.
  TempDir dir;
  WriteFile(dir / "in.bmp", BmpHeader(8200, 32766));
  TerminalRun run = RunC(dir, {"/1", "in.bmp", "out.bmp"});
  EXPECT_EQ(ReportedError(run), 5) << run.Screen();
  const std::string out = ReadFile(dir / "out.bmp");
  ASSERT_EQ(out.size(), 1078u);
  EXPECT_EQ(Get32(out, 18), 4100);
  EXPECT_EQ(Get32(out, 22), 16383);
  EXPECT_EQ(Get32(out, 34), 67170304);
  EXPECT_EQ(Get32(out, 2), 67171384);
}

// One pass on an image of the given size: what the last shown row says.
struct LimitCase {
  const char* what;
  const char* operation;
  int32_t w, h;
  std::string last_row;  // kDone, a message, or "" for a failure report
  int error;             // the failure report's error number, when last_row is ""
};

TEST(Limits, AtTheirBounds) {
  const LimitCase kCases[] = {
      {"halving 8192 wide", "/1", 8192, 2, kDone, 0},
      {"halving 16384 wide", "/1", 16384, 2, kDone, 0},
      {"halving 24 wide", "/1", 24, 2, kDone, 0},
      {"halving 8 wide", "/1", 8, 2, kDone, 0},
      {"halving 4 wide", "/1", 4, 2, kSizeText, 0},
      {"halving 12 wide", "/1", 12, 2, kSizeText, 0},
      {"halving an odd height", "/1", 8, 3, kSizeText, 0},
      {"halving 32760 wide exhausts the string space", "/1", 32760, 2, "", 14},
      // The widest halving source whose row strings fit, and the next width:
      // the same on every machine (block headers hold no pointer).
      {"halving 26112 wide, the widest that fits", "/1", 26112, 2, kDone, 0},
      {"halving 26120 wide exhausts the string space", "/1", 26120, 2, "", 14},
      // The row strings of one target row are let go before the next are read:
      // a width that fits the first row fits every row.
      {"halving 24576 wide, many rows", "/1", 24576, 8, kDone, 0},
      {"doubling 1024 wide", "*1", 1024, 1, kDone, 0},
      {"doubling 1025 wide", "*1", 1025, 1, kSizeText, 0},
      {"doubling an odd height", "*1", 3, 3, kDone, 0},
      {"halving no columns", "/1", 0, 4, kDone, 0},
      {"doubling no columns", "*1", 0, 2, kDone, 0},
  };
  for (const LimitCase& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(c.w, c.h));
    TerminalRun run = RunC(dir, {c.operation, "in.bmp", "out.bmp"});
    EXPECT_EQ(run.exit_status, 0);
    std::vector<std::string> rows = ShownRows(run);
    ASSERT_FALSE(rows.empty());
    if (c.last_row.empty()) {
      EXPECT_EQ(ReportedError(run), c.error) << run.Screen();
    } else {
      EXPECT_EQ(rows.back(), c.last_row) << run.Screen();
    }
    if (c.last_row == kDone) {
      BmpInfo info = ParseBmp(ReadFile(dir / "out.bmp"));
      EXPECT_EQ(info.width, c.operation[0] == '/' ? c.w / 2 : c.w * 2);
    }
  }
}

TEST(Limits, SourceOfExactlyAHeaderBlockAndNoRows) {
  TempDir dir;
  const std::string source = BmpHeader(8, 0);
  WriteFile(dir / "in.bmp", source);
  TerminalRun run = RunC(dir, {"/1", "in.bmp", "out.bmp"});
  // The pipeline's line break, then the pass's own with no progress text.
  EXPECT_TRUE(ShownRows(run).empty()) << run.Screen();
  EXPECT_EQ(run.cursor_row, 2);
  const std::string out = ReadFile(dir / "out.bmp");
  ASSERT_EQ(out.size(), 1078u);
  EXPECT_EQ(Get32(out, 18), 4);
  EXPECT_EQ(Get32(out, 2), 1078);
}

}  // namespace
}  // namespace haldup::testing
