// The Linux end-to-end tables run on the DOS programs in DOSBox too: every
// case that DOS can hold runs on this build's program and on the DOS build's
// on the same files, and must leave the same files, exit status, standard
// output and screen (comparison.h). The cases come from the tables that the
// Linux tests walk; each case that DOS cannot hold is named here with its
// reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/all_editions/compressed_tables.h"
#include "tests/all_editions/padded_rows_tables.h"
#include "tests/all_editions/pixels_tables.h"
#include "tests/all_editions/progress_tables.h"
#include "tests/all_editions/temp_name_tables.h"
#include "tests/dosbox_tables/comparison.h"
#include "tests/dosbox_tables/dos_screen.h"
#include "tests/edition_a_e2e/edition_a_tables.h"
#include "tests/edition_b/edition_b_tables.h"
#include "tests/edition_b_terminal/edition_b_terminal_tables.h"
#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/progress.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

// The reasons a case cannot hold on DOS.
const std::string kReadOnly =
    "a read-only file: DOSBox ignores the attribute (INT 21h 43h succeeds and changes nothing)";
const std::string kFullDisk =
    "a full disk as a link to the device /dev/full, a POSIX set-up: a full DOS disk is a full FAT volume, which the "
    "runner's mounted folder is not";
const std::string kNoLinks = "DOS has no links";
const std::string kNoFifos = "DOS has no named pipes";

std::string Named(Edition edition, const std::string& what) { return std::string(edition.program) + " " + what; }

std::string Size(int32_t w, int32_t h) { return std::to_string(w) + " x " + std::to_string(h); }

DirStep Writes(std::string bytes) {
  return [bytes = std::move(bytes)](const TempDir& d) { WriteFile(d / "in.bmp", bytes); };
}

TEST(DosBoxTables, EditionARunsAsTheTableSays) {
  // Each with standard output captured, and with it on the screen, as at a
  // prompt without `>`.
  std::vector<SharedCase> cases;
  std::vector<ExcludedCase> excluded;
  for (bool on_screen : {false, true}) {
    const std::string how = on_screen ? ", output on the screen" : "";
    for (const EditionARunCase& c : EditionARunTable()) {
      cases.push_back({c.name + how, Edition::kA, c.args, c.setup, on_screen});
    }
    for (const ExcludedCase& e : std::vector<ExcludedCase>{
             {"read-only source", kReadOnly},
             {"a full disk", kFullDisk},
             {"a target that is a FIFO is not written and keeps its name", kNoFifos},
             {"a link under the temp name goes; the file it points to stays", kNoLinks},
             {"a dangling link under the temp name makes no file where it points", kNoLinks},
             {"a read-only target keeps its bytes", kReadOnly},
             {"target is a link to the source", kNoLinks},
         }) {
      excluded.push_back({e.name + how, e.reason});
    }
  }
  CompareWithDos("edition A's run table", cases, excluded);
}

TEST(DosBoxTables, EditionASourcesShorterThanTheirRows) {
  std::vector<SharedCase> cases;
  for (const EditionAShortCase& c : EditionAShortTable()) {
    cases.push_back({c.name, Edition::kA, {c.op, "in.bmp", "out.bmp"}, Writes(EditionAShortSource(c))});
  }
  CompareWithDos("edition A's short sources", cases, {});
}

TEST(DosBoxTables, EditionBRunsAsTheTableSays) {
  std::vector<SharedCase> cases;
  for (const EditionBRunCase& c : EditionBRunTable()) cases.push_back({c.name, Edition::kB, c.args, c.setup});
  CompareWithDos("edition B's run table", cases,
                 {
                     {"target is a link to the source", kNoLinks},
                     {"target is its own temp name at 79 characters",
                      "a name of 90 characters: DOS names are 8.3, and its tail at most 126 bytes"},
                 });
}

TEST(DosBoxTables, EditionBEmptyRows) {
  std::vector<SharedCase> cases;
  for (const EditionBEmptyRowsCase& c : EditionBEmptyRowsTable()) {
    cases.push_back({std::string(c.op) + " " + Size(c.w, c.h),
                     Edition::kB,
                     {c.op, "in.bmp", "out.bmp"},
                     Writes(edition_b_table::HeaderRecordOnly(c.w, c.h))});
  }
  CompareWithDos("edition B's empty rows", cases, {});
}

TEST(DosBoxTables, EditionBRealFaults) {
  // Each with the report captured, and with it on the screen after what the
  // screen shows.
  std::vector<SharedCase> cases;
  std::vector<ExcludedCase> excluded;
  for (bool on_screen : {false, true}) {
    const std::string how = on_screen ? ", report on the screen" : ", report captured";
    for (const EditionBFaultCase& c : EditionBFaultTable()) {
      cases.push_back({c.name + how, Edition::kB, c.args, c.setup, on_screen});
    }
    excluded.push_back({"read-only source" + how, kReadOnly});
    excluded.push_back({"read-only target" + how, kReadOnly});
    excluded.push_back({"full disk" + how, kFullDisk});
  }
  // Found by this comparison: the report on the screen is written by DOS
  // (standard output through the console device), which puts each character
  // into its cell's own attribute, where a terminal writes it in the colours
  // in force.
  std::vector<OpenDifference> open;
  open.push_back({"source cut short in its pixel data, report on the screen", 1,
                  "the DOS build: the report after the progress text keeps its cells' blinking 9E, since DOS writes it "
                  "into the cells' own attribute; on a terminal edition B's blink-off holds for all that follows it, "
                  "so the report shows as 1E",
                  [](int, int, uint8_t linux, uint8_t dos) { return linux == 0x1E && dos == 0x9E; }});
  CompareWithDos("edition B's real faults", cases, excluded, open);
}

TEST(DosBoxTables, AllEditionsPixels) {
  std::vector<SharedCase> cases;
  std::vector<ExcludedCase> excluded;
  for (Edition edition : kEditions) {
    for (const PixelsCase& c : PixelsTable()) {
      cases.push_back({Named(edition, std::string(c.op) + " " + Size(c.w, c.h) + ", rows by hand"),
                       edition,
                       {c.op, "in.bmp", "out.bmp"},
                       Writes(PixelsSource(c))});
    }
    for (const PixelsSize& c : PixelsSizeTable()) {
      cases.push_back({Named(edition, std::string(c.op) + " " + Size(c.w, c.h)),
                       edition,
                       {c.op, "in.bmp", "out.bmp"},
                       Writes(MakeBmp(c.w, c.h))});
    }
  }
  CompareWithDos("the pixels of every edition", cases, excluded);
}

TEST(DosBoxTables, AllEditionsProgress) {
  std::vector<SharedCase> cases;
  std::vector<ExcludedCase> excluded;
  for (const ProgressCase& c : ProgressTable()) {
    cases.push_back({Named(c.edition, std::string(c.op) + " " + Size(c.w, c.h)),
                     c.edition,
                     {c.op, "in.bmp", "out.bmp"},
                     Writes(ProgressSource(c.w, c.h))});
  }
  CompareWithDos("the progress of every edition", cases, excluded);
}

TEST(DosBoxTables, AllEditionsPaddedRows) {
  // The refused layouts, and the same files compressed, which the Linux test
  // holds them to; then the layouts still read.
  std::vector<SharedCase> cases;
  std::vector<ExcludedCase> excluded;
  for (Edition edition : kEditions) {
    for (const char* op : kPaddedRefusedOps) {
      for (const PaddedLayout& l : PaddedRefusedTable()) {
        cases.push_back({Named(edition, std::string(op) + ": " + l.what),
                         edition,
                         {op, "in.bmp", "out.bmp"},
                         Writes(PaddedSource(l))});
        cases.push_back({Named(edition, std::string(op) + ": " + l.what + ", compressed"),
                         edition,
                         {op, "in.bmp", "out.bmp"},
                         Writes(CompressedPaddedSource(l))});
      }
    }
    for (const char* op : kPaddedAcceptedOps) {
      for (const PaddedLayout& l : PaddedAcceptedTable()) {
        cases.push_back({Named(edition, std::string(op) + ": " + l.what + ", read"),
                         edition,
                         {op, "in.bmp", "out.bmp"},
                         Writes(PaddedSource(l))});
      }
    }
  }
  CompareWithDos("padded rows in every edition", cases, excluded);
}

TEST(DosBoxTables, AllEditionsCompressedSources) {
  // Each compressed source, and the source of four bits per pixel that the
  // Linux test holds them to.
  std::vector<SharedCase> cases;
  std::vector<ExcludedCase> excluded;
  for (Edition edition : kEditions) {
    for (uint8_t compression : kCompressions) {
      cases.push_back({Named(edition, "biCompression " + std::to_string(compression)),
                       edition,
                       {"/1", "in.bmp", "out.bmp"},
                       [compression](const TempDir& d) { PrepareCompressedCase(d, compression); }});
    }
    cases.push_back({Named(edition, "4 bits per pixel"), edition, {"/1", "in.bmp", "out.bmp"}, [](const TempDir& d) {
                       PrepareCompressedCase(d, 0);
                     }});
  }
  CompareWithDos("compressed sources in every edition", cases, excluded);
}

TEST(DosBoxTables, AllEditionsTempName) {
  // Each target halved twice from 16 x 8, and from 16 x 6, whose second pass
  // fails; then the names that coincide, beside in.bmp and x.tmp (no link).
  std::vector<SharedCase> cases;
  std::vector<ExcludedCase> excluded;
  // What DOS cannot spell of a target's or its temp name's file, if anything.
  const auto dos_cannot_hold = [](const TempNameFolderCase& c) -> std::string {
    if (c.target.find('\\') != std::string::npos) {
      return "a backslash is part of a file's name on Linux and separates folders on DOS";
    }
    const std::string file = c.target_file.substr(c.target_file.rfind('/') + 1);
    const std::string temp = c.temp_file.substr(c.temp_file.rfind('/') + 1);
    if (file.starts_with(".") || temp.starts_with(".")) return "a name with no stem before its dot, which DOS cannot spell";
    if (file.find('.') != file.rfind('.')) return "a name of two dots, which DOS cannot spell";
    if (file.ends_with(".")) return "DOS drops a trailing dot: out. is the file OUT";
    return "";
  };
  for (Edition edition : kEditions) {
    for (const auto& [h, what] : {std::pair{8, "the result"}, std::pair{6, "a failing second pass"}}) {
      for (const TempNameFolderCase& c : TempNameFolderTable()) {
        cases.push_back({Named(edition, "/2 in.bmp " + c.target + ", " + what),
                         edition,
                         {"/2", "in.bmp", c.target},
                         [c, h = h](const TempDir& d) { PrepareTempNameCase(d, c, 16, h); }});
        const std::string& name = cases.back().name;
        if (const std::string reason = dos_cannot_hold(c); !reason.empty()) {
          excluded.push_back({name, reason});
        }
      }
    }
    for (const TempNameCollision& c : TempNameCollisionTable()) {
      cases.push_back({Named(edition, c.what), edition, {"/1", c.source, c.target}, [](const TempDir& d) {
                         PrepareCollision(d, false);
                       }});
      const std::string& name = cases.back().name;
      if (c.target == "link.bmp") {
        excluded.push_back({name, kNoLinks});
      } else if (c.target == ".tmp") {
        excluded.push_back({name, "the name .tmp has no stem, which DOS cannot spell"});
      }
    }
  }
  CompareWithDos("the temp name in every edition", cases, excluded);
}

TEST(DosBoxTables, EditionCStringSpaceLimits) {
  // The widths at which the string space holds a halving's row strings and
  // the next that exhausts it (error 14), the same on DOS, whose string space
  // is a segment of its own, as on Linux; and the doubling's widest row.
  struct Limit {
    const char* op;
    int32_t w, h;
  };
  std::vector<SharedCase> cases;
  for (const Limit& c : {Limit{"/1", 26112, 2}, Limit{"/1", 26120, 2}, Limit{"/1", 32760, 2}, Limit{"/1", 24576, 8},
                         Limit{"*1", 1024, 1}, Limit{"*1", 1025, 1}}) {
    cases.push_back({Named(Edition::kC, std::string(c.op) + " " + Size(c.w, c.h)),
                     Edition::kC,
                     {c.op, "in.bmp", "out.bmp"},
                     Writes(MakeBmp(c.w, c.h))});
  }
  CompareWithDos("edition C's string space", cases, {});
}

// The runner and this comparison at work without an edition: the DOS host's
// console (HOSTCON.EXE, the calls that edition B makes for a pass of three
// rows and a line after it) against the bytes that edition B sends a
// terminal for the same calls, from every start; and a file made by the DOS
// host's files (HOSTFILE.EXE), in a subfolder, beside a file left alone.
TEST(DosBoxRunner, TheDosConsoleAndFilesShowWhatTheLinuxTerminalAndFilesShow) {
  const std::string hostcon = std::string(HALDUP_DOS_BUILD_DIR) + "/HOSTCON.EXE";
  if (!FileExists(hostcon)) GTEST_SKIP() << "no HOSTCON.EXE in the DOS build";
  TerminalRun linux_run;
  linux_run.raw = kBlinkOff + ExpectedPass(Edition::kB, 3) + "next\r\n";
  const std::string linux_out = "out text";
  std::vector<DosCase> cases;
  std::vector<std::unique_ptr<TempDir>> folders;
  for (const DosScreenStart& start : kDosStarts) {
    folders.push_back(std::make_unique<TempDir>());
    cases.push_back({"HOSTCON.EXE", " b c:1 t:33% c:1 t:67% c:1 t:100% n t:next n o:out~text", folders.back()->path(),
                     true, start});
  }
  TempDir files;
  WriteFile(files / "keep.bmp", MakeBmp(4, 4));
  ASSERT_EQ(mkdir((files / "sub").c_str(), 0777), 0);
  cases.push_back({"HOSTFILE.EXE", " c:sub/new.txt w:hello x", files.path(), true, {}});
  std::vector<DosOutcome> outcomes = RunInDosBox(HALDUP_DOS_BUILD_DIR, cases);
  ASSERT_EQ(outcomes.size(), cases.size());
  for (size_t i = 0; i < kDosStarts.size(); ++i) {
    SCOPED_TRACE(DescribeStart(kDosStarts[i]));
    ASSERT_TRUE(outcomes[i].ended_normally()) << outcomes[i].note;
    EXPECT_EQ(outcomes[i].status, 0);
    EXPECT_EQ(outcomes[i].out.value_or("(none)"), linux_out);
    ASSERT_TRUE(outcomes[i].screen.has_value());
    TerminalRun rendered;
    RenderScreen(TerminalStart(kDosStarts[i]) + linux_run.raw, 25, 80, rendered);
    const std::string difference = ScreenDifference(rendered, *outcomes[i].screen, kDosStarts[i].monochrome);
    EXPECT_TRUE(difference.empty()) << difference;
  }
  const DosOutcome& made = outcomes.back();
  ASSERT_TRUE(made.ended_normally()) << made.note;
  EXPECT_EQ(made.status, 0);
  EXPECT_EQ(ReadFile(files / "sub/new.txt"), "hello");
  EXPECT_TRUE(ReadFile(files / "keep.bmp") == MakeBmp(4, 4));
}

}  // namespace
}  // namespace haldup::testing
