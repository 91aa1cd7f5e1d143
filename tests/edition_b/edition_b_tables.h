// The tables of edition B's runs: each case a command line, the files it
// starts with, and what it must leave: the exact screen text and the files
// afterwards. The run test holds each case, run in-process, to the table; the
// DOS comparison (tests/dosbox_tables) runs the same set-ups on the Linux
// program and on the DOS program and holds the DOS program's outcome to the
// Linux program's.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/progress.h"
#include "tests/support/texts.h"

namespace haldup::testing {

namespace edition_b_table {

// Each message at the cursor, with no blank in front.
inline const std::string kDataError = kDataErrorText + "\r\n";
inline const std::string kSizeMessage = kSizeText + "\r\n";
inline const std::string kUsage = UsageText(Edition::kB);

// One pass over `rows` rows as the screen receives it.
inline std::string Progress(int rows) { return ExpectedPass(Edition::kB, rows); }

inline std::string WithBitCount(uint8_t bits) {
  std::string b = MakeBmp(4, 4);
  b[28] = static_cast<char>(bits);
  return b;
}

// The header block and the one byte after it, the first pixel of the source.
inline std::string HeaderRecordOnly(int32_t w, int32_t h) { return BmpHeader(w, h) + "\x5a"; }

}  // namespace edition_b_table

struct EditionBRunCase {
  const char* name;
  std::vector<std::string> args;  // names relative to the case's directory
  DirStep setup;
  std::string screen;
  DirStep check;
};

inline std::vector<EditionBRunCase> EditionBRunTable() {
  using namespace edition_b_table;
  return {
      {"halving twice", {"/2", "in.bmp", "out.bmp"}, Source(64, 48), Progress(24) + Progress(12),
       [](const TempDir& d) {
         Image(d, "out.bmp", 16, 12);
         Absent(d, "out.tmp");
       }},
      {"eight rows", {"/1", "in.bmp", "out.bmp"}, Source(4, 16), Progress(8), nullptr},
      {"widest halving", {"/1", "in.bmp", "out.bmp"}, Source(2048, 2), Progress(1),
       [](const TempDir& d) { Image(d, "out.bmp", 1024, 1); }},
      {"widest doubling", {"*1", "in.bmp", "out.bmp"}, Source(1024, 1), Progress(1),
       [](const TempDir& d) { Image(d, "out.bmp", 2048, 2); }},
      {"halving the tallest source", {"/1", "in.bmp", "out.bmp"}, Source(2, 32768), Progress(16384),
       [](const TempDir& d) { Image(d, "out.bmp", 1, 16384); }},
      {"doubling the tallest source", {"*1", "in.bmp", "out.bmp"}, Source(1, 32768), Progress(32768),
       [](const TempDir& d) { Image(d, "out.bmp", 2, 65536); }},
      {"halving too wide", {"/1", "in.bmp", "out.bmp"}, Source(2050, 2), kSizeMessage,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"doubling 1025", {"*1", "in.bmp", "out.bmp"}, Source(1025, 1), kSizeMessage, nullptr},
      {"doubling 1026", {"*1", "in.bmp", "out.bmp"}, Source(1026, 1), kSizeMessage, nullptr},
      {"odd width", {"/1", "in.bmp", "out.bmp"}, Source(7, 2), kSizeMessage, nullptr},
      {"odd height", {"/1", "in.bmp", "out.bmp"}, Source(8, 3), kSizeMessage, nullptr},
      {"halving past the 16-bit rows", {"/1", "in.bmp", "out.bmp"},
       SourceBytes([] { return MakeBmp(2, 32770).substr(0, 2000); }), kSizeMessage, nullptr},
      {"doubling past the 16-bit rows", {"*1", "in.bmp", "out.bmp"},
       SourceBytes([] { return MakeBmp(1, 32769).substr(0, 2000); }), kSizeMessage, nullptr},
      {"a width below -16384", {"*1", "in.bmp", "out.bmp"},
       SourceBytes([] { return HeaderRecordOnly(-16385, 1); }), kSizeMessage, nullptr},
      {"a height below -16384", {"*1", "in.bmp", "out.bmp"},
       SourceBytes([] { return HeaderRecordOnly(4, -16385); }), kSizeMessage, nullptr},
      {"a source of one byte", {"/1", "in.bmp", "out.bmp"}, SourceBytes([] { return std::string("B"); }),
       kDataError, nullptr},
      {"a source of 1078 bytes", {"/1", "in.bmp", "out.bmp"},
       SourceBytes([] { return MakeBmp(4, 0); }), kDataError, nullptr},
      {"4 bits per pixel", {"/1", "in.bmp", "out.bmp"}, SourceBytes([] { return WithBitCount(4); }),
       kDataError, nullptr},
      {"pixel data elsewhere", {"/1", "in.bmp", "out.bmp"},
       SourceBytes([] {
         std::string b = MakeBmp(4, 4);
         b[10] = 0x37;  // bfOffBits 1079
         return b;
       }),
       kDataError, nullptr},
      {"the third doubling is too wide", {"*3", "in.bmp", "out.bmp"}, Source(512, 1),
       Progress(1) + Progress(2) + kSizeMessage,
       [](const TempDir& d) {
         Absent(d, "out.bmp");
         Image(d, "out.tmp", 2048, 4);
       }},
      {"the third halving meets an odd width", {"/3", "in.bmp", "out.bmp"}, Source(100, 100),
       Progress(50) + Progress(25) + kSizeMessage,
       [](const TempDir& d) {
         Absent(d, "out.bmp");
         Image(d, "out.tmp", 25, 25);
       }},
      {"an old temp file is cleared; an old target emptied", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         WriteFile(d / "out.tmp", "old");
         WriteFile(d / "out.bmp", std::string(5000, 'x'));
       },
       Progress(2),
       [](const TempDir& d) {
         Absent(d, "out.tmp");
         Image(d, "out.bmp", 2, 2);
       }},
      {"wrong command line", {"/0", "in.bmp", "out.bmp"}, Source(4, 4), kUsage,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"target is the source", {"/1", "in.bmp", "in.bmp"}, Source(4, 4), kUsage, nullptr},
      {"target is a link to the source", {"/1", "in.bmp", "ln.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         ASSERT_EQ(symlink((d / "in.bmp").c_str(), (d / "ln.bmp").c_str()), 0);
       },
       kUsage, nullptr},
      {"source is the temp file", {"/1", "x.tmp", "x.bmp"}, Source(4, 4, "x.tmp"), kUsage,
       [](const TempDir& d) { Image(d, "x.tmp", 4, 4); }},
      {"target is its own temp name", {"/1", "in.bmp", "x.tmp"}, Source(4, 4), kUsage,
       [](const TempDir& d) { Absent(d, "x.tmp"); }},
      // With no "." among its first 79 characters, a target and its temp name
      // name the same file.
      {"target is its own temp name at 79 characters", {"/1", "in.bmp", std::string(90, 'x')},
       Source(4, 4), kUsage, nullptr},
  };
}

// Zero and negative sizes: a source of the header block and one byte, run as
// `op in.bmp out.bmp`.
struct EditionBEmptyRowsCase {
  const char* op;
  int32_t w, h;
  std::string screen;
  int32_t new_w, new_h;
};

inline std::vector<EditionBEmptyRowsCase> EditionBEmptyRowsTable() {
  using namespace edition_b_table;
  return {
      {"/1", 8, 0, "\r\n", 4, 0},
      {"*1", 8, -16384, "\r\n", 16, -32768},
      {"/1", -16384, -2, "\r\n", -8192, -1},
      {"/1", 0, 16, Progress(8), 0, 8},
      {"*1", -6, 3, Progress(3), -12, 6},
  };
}

}  // namespace haldup::testing
