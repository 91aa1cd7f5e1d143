// The tables of edition A's end-to-end runs: each case a command line, the
// files it starts with, and what it must leave: the exact standard output,
// the exit status and the files afterwards. The end-to-end test runs each
// case on the Linux program and holds it to the table; the DOS comparison
// (tests/dosbox_tables) runs the same set-ups on the DOS program too and
// holds its outcome to the Linux program's.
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

namespace edition_a_table {

// Each message on a fresh line, after a blank.
inline const std::string kDataError = "\r\n " + kDataErrorText + "\r\n";
// On its own this message ends a run with status 0; it comes with 255 only where an earlier pass
// already ran short.
inline const std::string kSizeMessage = "\r\n " + kSizeText + "\r\n";
// Printed for a refused command line, which also ends with status 0.
inline const std::string kUsage = UsageText(Edition::kA);

// The progress texts of one pass of `rows` rows, and its line end: without a
// terminal, standard output holds no carriage returns.
inline std::string Progress(int rows) { return ExpectedPass(Edition::kA, rows, false); }

}  // namespace edition_a_table

// One run in a fresh folder: setup fills it, the program runs there with args, then out, status
// and check are compared. The Linux test skips a null setup or check. The DOS comparison takes
// over just the name, args and setup, since it measures DOS against the Linux program's own
// outcome.
struct EditionARunCase {
  // The DOS comparison lists its excluded cases by this exact text, so a case renamed here must be
  // renamed there too.
  const char* name;
  // The program's own name is left out. The Linux test reads args[1] as the source, before and
  // after the run, so at least two entries are needed.
  std::vector<std::string> args;
  DirStep setup;
  std::string out;
  int status;
  DirStep check;  // the files afterwards
};

// Messages alone leave status 0, while a write that fails or a source that runs short gives 255
// even though the progress texts appear as usual.
inline std::vector<EditionARunCase> EditionARunTable() {
  using namespace edition_a_table;
  return {
      {"halving twice", {"/2", "in.bmp", "out.bmp"}, Source(64, 48), Progress(24) + Progress(12), 0,
       [](const TempDir& d) {
         // 64 x 48 becomes 32 x 24 and then 16 x 12, which is why the output shows 24 rows and
         // then 12.
         Image(d, "out.bmp", 16, 12);
         // Between passes the temp name holds the earlier result as the next source; after the
         // last pass it must be gone.
         Absent(d, "out.tmp");
       }},
      {"doubling an odd height", {"*1", "in.bmp", "out.bmp"}, Source(6, 3), Progress(3), 0,
       [](const TempDir& d) { Image(d, "out.bmp", 12, 6); }},
      {"nine halvings down to one row", {"/9", "in.bmp", "out"}, Source(4096, 512), [] {
         std::string s;
         // Pass 1 writes 256 of the 512 rows and each later pass half as many: 256, 128, down to
         // 1, nine terms in all. The loop ends when 1 / 2 gives 0.
         for (int rows = 256; rows >= 1; rows /= 2) s += Progress(rows);
         return s;
       }(), 0, [](const TempDir& d) {
         // Nine halvings divide by 512: 4096 / 512 = 8 columns and 512 / 512 = 1 row.
         Image(d, "out", 8, 1);
         // A target without an extension gets .tmp added to its whole name.
         Absent(d, "out.tmp");
       }},
      {"widest halving", {"/1", "in.bmp", "out.bmp"}, Source(4096, 2), Progress(1), 0,
       [](const TempDir& d) { Image(d, "out.bmp", 2048, 1); }},
      {"widest doubling", {"*1", "in.bmp", "out.bmp"}, Source(2048, 1), Progress(1), 0,
       [](const TempDir& d) { Image(d, "out.bmp", 4096, 2); }},
      {"halving too wide", {"/1", "in.bmp", "out.bmp"}, Source(4098, 2), kSizeMessage, 0,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"doubling too wide", {"*1", "in.bmp", "out.bmp"}, Source(2050, 1), kSizeMessage, 0,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"odd width", {"/1", "in.bmp", "out.bmp"}, Source(7, 2), kSizeMessage, 0, nullptr},
      {"odd height", {"/1", "in.bmp", "out.bmp"}, Source(8, 3), kSizeMessage, 0, nullptr},
      {"halving past the 16-bit row counter", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "in.bmp", MakeBmp(2, 32770).substr(0, 2000)); }, kSizeMessage, 0,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"halving the tallest source", {"/1", "in.bmp", "out.bmp"}, Source(2, 32768), Progress(16384), 0,
       [](const TempDir& d) { Image(d, "out.bmp", 1, 16384); }},
      {"doubling at the 16-bit row counter", {"*1", "in.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "in.bmp", MakeBmp(1, 32768).substr(0, 2000)); }, kSizeMessage, 0,
       nullptr},
      {"a negative width", {"*1", "in.bmp", "out.bmp"}, Source(-2, 4), kSizeMessage, 0,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      // A negative height moves no row; its double must still fit the
      // target's 32-bit height, or the header would claim rows it lacks.
      {"doubling the lowest height whose double fits", {"*1", "in.bmp", "out.bmp"}, Source(4, INT32_MIN / 2), "\r\n",
       0, [](const TempDir& d) { EXPECT_EQ(ReadFile(d / "out.bmp").size(), 1078u); }},
      {"doubling a height whose double does not fit", {"*1", "in.bmp", "out.bmp"}, Source(4, INT32_MIN / 2 - 1),
       kSizeMessage, 0, [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"a zero height gives the header block alone", {"/1", "in.bmp", "out.bmp"}, Source(8, 0), "\r\n", 0,
       [](const TempDir& d) { Image(d, "out.bmp", 4, 0); }},
      {"the third doubling is too wide", {"*3", "in.bmp", "out.bmp"}, Source(1024, 1),
       Progress(1) + Progress(2) + kSizeMessage, 0,
       [](const TempDir& d) {
         // The width goes 1024, 2048, 4096, and a third doubling would need 8192, over the limit
         // of 4096. By then pass 2's result has moved to the temp name, so nothing is left under
         // the target's.
         Absent(d, "out.bmp");
         // Two doublings were finished: 1024 x 1 became 2048 x 2 and then 4096 x 4.
         Image(d, "out.tmp", 4096, 4);
       }},
      {"the third halving meets an odd width", {"/3", "in.bmp", "out.bmp"}, Source(100, 100),
       Progress(50) + Progress(25) + kSizeMessage, 0,
       [](const TempDir& d) {
         // 100 halves to 50 and 25, and 25 is odd, so pass 3 is refused after pass 2's result has
         // become its source.
         Absent(d, "out.bmp");
         Image(d, "out.tmp", 25, 25);
       }},
      {"missing source; the old temp file is cleared", {"/1", "nope.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "out.tmp", "old"); }, kDataError, 0,
       [](const TempDir& d) {
         // The old temp file goes although no pass runs, so the clearing must not depend on
         // finding a source.
         Absent(d, "out.tmp");
         Absent(d, "out.bmp");
       }},
      {"empty source", {"/1", "in.bmp", "out.bmp"}, [](const TempDir& d) { WriteFile(d / "in.bmp", ""); },
       kDataError, 0, nullptr},
      {"read-only source", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         // The mode changes after the write, which needs the file writable. The image itself is a
         // valid 4 x 4, so the data error comes from the attribute alone.
         chmod((d / "in.bmp").c_str(), 0444);
       },
       kDataError, 0, nullptr},
      {"24 bits per pixel", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         std::string b = MakeBmp(4, 4);
         // Byte 28 is the low byte of the BMP header's bits per pixel; the rest of the header
         // stays that of a valid image.
         b[28] = 24;
         WriteFile(d / "in.bmp", b);
       },
       kDataError, 0, nullptr},
      {"a source of 28 bytes", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "in.bmp", MakeBmp(4, 4).substr(0, 28)); }, kDataError, 0, nullptr},
      // A source refused by a message keeps 0, however short; a short pass
      // before the message does not.
      {"a short source of 24 bits per pixel", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         // Keeps the 1078 bytes of header and palette and two of the sixteen pixel bytes, so the
         // source is both short and of a refused depth.
         std::string b = MakeBmp(4, 4).substr(0, 1078 + 2);
         b[28] = 24;
         WriteFile(d / "in.bmp", b);
       },
       kDataError, 0, nullptr},
      {"a short source of an odd height", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "in.bmp", MakeBmp(8, 3).substr(0, 1078 + 4)); }, kSizeMessage, 0,
       nullptr},
      {"a short first pass, then an odd height", {"/2", "in.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "in.bmp", MakeBmp(4, 6).substr(0, 1078 + 4 * 5)); },
       Progress(3) + kSizeMessage, 255,
       [](const TempDir& d) {
         // The source holds 20 of its 24 pixel bytes, five rows of six. Pass 1 still writes three
         // rows, its result moves to the temp name, and pass 2 refuses the odd height 3. The 255
         // from pass 1 outlives the message.
         Absent(d, "out.bmp");
         Image(d, "out.tmp", 2, 3);
       }},
      {"a target that cannot be created", {"/1", "in.bmp", "nodir/out.bmp"}, Source(4, 4), Progress(2), 255,
       nullptr},
      {"a first pass that cannot create its target: pass 2 finds no temp file",
       {"/2", "in.bmp", "nodir/out.bmp"}, Source(8, 8), Progress(4) + kDataError, 255, nullptr},
      {"a full disk", {"/1", "in.bmp", "full.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         // On Linux /dev/full opens normally but fails every write with "no space left", so the
         // fault shows in the writes and not in creating the target.
         ASSERT_EQ(symlink("/dev/full", (d / "full.bmp").c_str()), 0);
       },
       Progress(2), 255, nullptr},
      {"a target that is a FIFO is not written and keeps its name", {"/2", "in.bmp", "pipe"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         // Opening a FIFO for writing normally waits for a reader, and there is none here, so a
         // run that tried it could hang.
         mkfifo((d / "pipe").c_str(), 0644);
       },
       Progress(2) + kDataError, 255,
       [](const TempDir& d) {
         // With two passes, the result of pass 1 would be renamed to the temp name; the pipe must
         // not be moved in its place. Pass 2 then finds no source, hence the data error after the
         // first two rows.
         EXPECT_TRUE(FileExists(d / "pipe"));
         Absent(d, "pipe.tmp");
       }},
      {"a link under the temp name goes; the file it points to stays", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         WriteFile(d / "keep.txt", "precious");
         // The link's relative path resolves in its own folder, so it leads to the keep.txt
         // written above.
         ASSERT_EQ(symlink("keep.txt", (d / "out.tmp").c_str()), 0);
       },
       Progress(2), 0,
       [](const TempDir& d) {
         Image(d, "out.bmp", 2, 2);
         Absent(d, "out.tmp");
         // Clearing the temp name by opening it for writing would follow the link and empty this
         // file; the link itself has to be removed.
         EXPECT_EQ(ReadFile(d / "keep.txt"), "precious");
       }},
      {"a dangling link under the temp name makes no file where it points", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         // A symbolic link may name a file that does not exist, and creating a file through it
         // would make nowhere.txt.
         ASSERT_EQ(symlink("nowhere.txt", (d / "out.tmp").c_str()), 0);
       },
       Progress(2), 0,
       [](const TempDir& d) {
         Image(d, "out.bmp", 2, 2);
         Absent(d, "nowhere.txt");
       }},
      {"a read-only target keeps its bytes", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         WriteFile(d / "out.bmp", "old");
         chmod((d / "out.bmp").c_str(), 0444);
       },
       Progress(2), 255,
       [](const TempDir& d) {
         // The pass shows its two rows as usual, but the old three bytes stay and only the status
         // tells of the failure.
         EXPECT_EQ(ReadFile(d / "out.bmp"), "old");
         Absent(d, "out.tmp");
       }},
      {"a longer old target loses its tail", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         // The new result takes 1078 + 2 x 2 = 1082 bytes, so without truncation 3918 old bytes
         // would follow it.
         WriteFile(d / "out.bmp", std::string(5000, 'x'));
       },
       Progress(2), 0, [](const TempDir& d) { Image(d, "out.bmp", 2, 2); }},
      {"wrong command line", {"/0", "in.bmp", "out.bmp"}, Source(4, 4), kUsage, 0,
       [](const TempDir& d) { Absent(d, "out.bmp"); }},
      {"target is the source", {"/1", "in.bmp", "in.bmp"}, Source(4, 4), kUsage, 0, nullptr},
      {"target is the source by another name", {"/1", "in.bmp", "./in.bmp"}, Source(4, 4), kUsage, 0, nullptr},
      {"target is a link to the source", {"/1", "in.bmp", "ln.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         // A hard link gives one file two equal names, so comparing paths cannot tell that the
         // target is the source; the files' identity must be compared.
         ASSERT_EQ(link((d / "in.bmp").c_str(), (d / "ln.bmp").c_str()), 0);
       },
       kUsage, 0, nullptr},
      {"source is the temp file", {"/1", "x.tmp", "x.bmp"}, Source(4, 4, "x.tmp"), kUsage, 0,
       [](const TempDir& d) { Image(d, "x.tmp", 4, 4); }},
      {"target is its own temp name", {"/1", "in.bmp", "x.tmp"}, Source(4, 4), kUsage, 0,
       [](const TempDir& d) { Absent(d, "x.tmp"); }},
  };
}

// Sources that pass their checks but end before their last row.
struct EditionAShortCase {
  const char* name;
  // The operation character and one digit for the passes; the Linux test reads both from here to
  // work out the expected rows.
  const char* op;
  int w, h;
  // At least 1078, because the Linux test takes the rows from that offset on and substr throws
  // past the end.
  int64_t kept;  // the source's bytes
  // 0 only where kept equals 1078 + w x h, otherwise 255. For 8 x 6 the whole file is 1126 bytes,
  // so 1125 already counts as short.
  int status;
};

inline std::vector<EditionAShortCase> EditionAShortTable() {
  // Halving reads rows in pairs, so for 8 x 6 a cut after 2 x 8 bytes falls between pairs and one
  // after 3 x 8 splits a pair. The cut at 300000 leaves 298922 pixel bytes: at width 1024 that is
  // 291 full rows and 938 bytes of the next. In the two-pass cases pass 2 reads a full-sized
  // result, yet the 255 stays.
  return {
      {"halving, cut inside the first row", "/1", 8, 6, 1078 + 3, 255},
      {"halving, cut between the rows of a block", "/1", 8, 6, 1078 + 3 * 8, 255},
      {"halving, cut between two blocks", "/1", 8, 6, 1078 + 2 * 8, 255},
      {"halving, one byte short in the last row", "/1", 8, 6, 1078 + 6 * 8 - 1, 255},
      {"halving, whole", "/1", 8, 6, 1078 + 6 * 8, 0},
      {"halving, cut past the first file buffer's worth", "/1", 1024, 512, 300000, 255},
      {"doubling, cut inside the first row", "*1", 8, 5, 1078 + 3, 255},
      {"doubling, cut between rows", "*1", 8, 5, 1078 + 2 * 8, 255},
      {"doubling, one byte short in the last row", "*1", 8, 5, 1078 + 5 * 8 - 1, 255},
      {"doubling, whole", "*1", 8, 5, 1078 + 5 * 8, 0},
      {"doubling, cut past the first file buffer's worth", "*1", 2048, 200, 300000, 255},
      {"halving twice, pass 1 cut short", "/2", 8, 8, 1078 + 3 * 8 + 5, 255},
      {"doubling twice, pass 1 cut short", "*2", 4, 3, 1078 + 4 + 2, 255},
      {"halving twice, whole", "/2", 8, 8, 1078 + 8 * 8, 0},
  };
}

// The source of a short case: MakeBmp(w, h) cut after `kept` bytes.
inline std::string EditionAShortSource(const EditionAShortCase& c) {
  // The header still claims the full w x h, so the size checks pass and only the length gives the
  // cut away. A kept beyond the end would return the whole file.
  return MakeBmp(c.w, c.h).substr(0, static_cast<size_t>(c.kept));
}

}  // namespace haldup::testing
