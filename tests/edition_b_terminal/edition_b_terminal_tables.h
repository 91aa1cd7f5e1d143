// The table of edition B's real faults at a terminal: each case a command
// line, the files it starts with, the failure report that ends the run on
// standard output, the screen before it, and the files afterwards. The
// terminal test holds the Linux program to the table; the DOS comparison
// (tests/dosbox_tables) runs the same set-ups on the DOS program too and
// holds its outcome to the Linux program's.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"

namespace haldup::testing {

struct EditionBFaultCase {
  const char* name;
  std::vector<std::string> args;
  DirStep setup;
  std::string report;  // without its CR LF
  std::string screen;  // what the screen shows before the report
  DirStep check;
};

// The status of a run that ends with `report`: its error number.
inline int EditionBFaultCode(const std::string& report) { return std::stoi(report.substr(14, 3)); }

inline std::vector<EditionBFaultCase> EditionBFaultTable() {
  return {
      {"missing source; the old temp file is cleared", {"/1", "nope.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "out.tmp", "old"); }, "Runtime error 002 at 0000:00C6.", "",
       [](const TempDir& d) {
         EXPECT_FALSE(FileExists(d / "out.tmp"));
         EXPECT_FALSE(FileExists(d / "out.bmp"));
       }},
      {"read-only source", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         chmod((d / "in.bmp").c_str(), 0444);
       },
       "Runtime error 005 at 0000:00C6.", "", [](const TempDir& d) { EXPECT_FALSE(FileExists(d / "out.bmp")); }},
      {"read-only target", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         WriteFile(d / "out.bmp", "keep");
         chmod((d / "out.bmp").c_str(), 0444);
       },
       "Runtime error 005 at 0000:0233.", "", [](const TempDir& d) { EXPECT_EQ(ReadFile(d / "out.bmp"), "keep"); }},
      {"missing directory, met when the temp name is cleared", {"/1", "in.bmp", "nodir/out.bmp"},
       [](const TempDir& d) { WriteFile(d / "in.bmp", MakeBmp(4, 4)); }, "Runtime error 003 at 0000:0044.", "",
       nullptr},
      {"full disk", {"/1", "in.bmp", "full.bmp"},
       [](const TempDir& d) {
         WriteFile(d / "in.bmp", MakeBmp(4, 4));
         ASSERT_EQ(symlink("/dev/full", (d / "full.bmp").c_str()), 0);
       },
       "Runtime error 101 at 0000:024C.", "", nullptr},
      {"source cut short in its pixel data", {"/1", "in.bmp", "out.bmp"},
       [](const TempDir& d) { WriteFile(d / "in.bmp", MakeBmp(4, 8).substr(0, 1078 + 10)); },
       "Runtime error 100 at 0000:039A.", "25%",
       [](const TempDir& d) { EXPECT_EQ(ReadFile(d / "out.bmp").size(), 1078u + 2); }},
  };
}

}  // namespace haldup::testing
