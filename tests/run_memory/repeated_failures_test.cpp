// Each failure path of the three editions, run 10,000 times in one process: after
// the first run, neither the heap (the blocks of operator new still live) nor
// the open descriptors grow. A run that kept a buffer,
// a string, a lock or a held folder past its end would show here: the runs
// are in-process, as the programs' runs are each in a process of its own.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "edition_a/edition_a.h"
#include "edition_b/edition_b.h"
#include "edition_c/edition_c.h"
#include "host/files.h"
#include "tests/run_memory/counting_new.h"
#include "tests/support/bmp.h"
#include "tests/support/fake_console.h"
#include "tests/support/fault_files.h"
#include "tests/support/memory_files.h"
#include "tests/support/process.h"

namespace haldup::testing {
namespace {

constexpr int kRuns = 10000;

int OpenDescriptors() {
  int count = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (readdir(fds) != nullptr) ++count;
    closedir(fds);
  }
  return count;
}

// What the process holds between runs. (Not malloc's bytes in use: where it
// places a block moves them by a few bytes from one run to the next.)
struct ProcessHolds {
  int64_t blocks;  // operator new's, still live
  int descriptors;
  bool operator==(const ProcessHolds&) const = default;
};
ProcessHolds Now() { return ProcessHolds{counting_new::Live(), OpenDescriptors()}; }
void PrintTo(const ProcessHolds& h, std::ostream* os) { *os << h.blocks << " blocks, " << h.descriptors << " descriptors"; }

using EditionRun = std::function<int(dos::Platform&, std::span<const std::string_view>)>;
const EditionRun kRunA = [](dos::Platform& p, std::span<const std::string_view> a) { return edition_a::Run(p, a); };
const EditionRun kRunB = [](dos::Platform& p, std::span<const std::string_view> a) { return edition_b::Run(p, a); };
const EditionRun kRunC = [](dos::Platform& p, std::span<const std::string_view> a) { return edition_c::Run(p, a); };

// Runs `run` kRuns times on the same files and console (its texts cleared
// after each run), `reset` putting the files back as the first run met them
// before each later one; the first run must end with `status` and show `shown`.
void ExpectNothingKept(const EditionRun& run, host::FileSystem& files, const std::vector<std::string>& names,
                       int status, const std::string& shown, const std::function<void()>& reset = [] {}) {
  FakeConsole console;
  dos::Platform platform{files, console};
  const std::vector<std::string_view> args(names.begin(), names.end());
  ASSERT_EQ(run(platform, args), status);
  const std::string first = console.out + console.terminal;
  ASSERT_NE(first.find(shown), std::string::npos) << first;
  console.out.clear();
  console.terminal.clear();
  const ProcessHolds after_first = Now();
  for (int i = 1; i < kRuns; ++i) {
    reset();
    run(platform, args);
    console.out.clear();
    console.terminal.clear();
  }
  EXPECT_EQ(Now(), after_first);
}

// A failure path on memory files: the disk the run meets (and that `reset`
// gives back before each later run), and how each edition's first run ends.
struct FailurePath {
  const char* what;
  const char* operation;
  std::function<void(MemoryFiles&)> make;
  bool failing_writes;  // every write fails, through FaultFiles
  int status_a;
  const char* shown_a;
  int status_b;
  const char* shown_b;
  const char* shown_c;  // edition C's status is always 0
};

std::string TwentyFourBitBmp() {
  std::string bytes = MakeBmp(32, 8);
  Put16(bytes, 28, 24);  // biBitCount
  return bytes;
}

TEST(RepeatedFailures, EachFailurePathOnMemoryFiles) {
  const FailurePath paths[] = {
      {"a missing source", "/2", [](MemoryFiles&) {}, false,
       0, "Data error in source file", 2, "Runtime error 002 at 0000:00C6.\r\n", "Data error in source file"},
      {"a refused header", "/2", [](MemoryFiles& disk) { disk.Put("in.bmp", TwentyFourBitBmp()); }, false,
       0, "Data error in source file", 0, "Data error in source file", "Data error in source file"},
      {"a full disk", "/1",
       [](MemoryFiles& disk) {
         const std::string source = MakeBmp(64, 32);
         disk.Put("in.bmp", source);
         disk.capacity = source.size() + 1079 + 256;  // the header block and half of the rows
       },
       false, 255, "100% ", 101, "Runtime error 101 at ", "Error 61  at pgm-ctr: "},
      {"a failed write", "/1", [](MemoryFiles& disk) { disk.Put("in.bmp", MakeBmp(64, 32)); }, true,
       255, "100% ", 162, "Runtime error 162 at ", "Error 57  at pgm-ctr: "},
      {"a denied target", "/1",
       [](MemoryFiles& disk) {
         disk.Put("in.bmp", MakeBmp(32, 8));
         disk.Put("out.bmp", "read-only", /*writable=*/false);
       },
       false, 255, "100% ", 5, "Runtime error 005 at 0000:0233.\r\n", "Error 75  at pgm-ctr: 200 "},
  };
  for (const FailurePath& path : paths) {
    for (const char edition : {'A', 'B', 'C'}) {
      SCOPED_TRACE(std::string(1, edition) + ": " + path.what);
      MemoryFiles disk;
      path.make(disk);
      FaultFiles faults(disk);
      if (path.failing_writes) faults.Add(FaultPlan{Op::kWrite, 1, Fault::kGeneralFailure, /*persistent=*/true});
      // What a run left (a target, a temp file, the empty source that
      // edition C makes of a missing one) is gone before the next one.
      const auto reset = [&] {
        for (const char* name : {"out.bmp", "out.tmp"}) {
          if (disk.Get(name) != "read-only") disk.Remove(name);
        }
        if (disk.Exists("in.bmp") && disk.Get("in.bmp").empty()) disk.Remove("in.bmp");
      };
      const EditionRun& run = edition == 'A' ? kRunA : edition == 'B' ? kRunB : kRunC;
      const int status = edition == 'A' ? path.status_a : edition == 'B' ? path.status_b : 0;
      const char* shown = edition == 'A' ? path.shown_a : edition == 'B' ? path.shown_b : path.shown_c;
      ExpectNothingKept(run, faults, {path.operation, "in.bmp", "out.bmp"}, status, shown, reset);
      EXPECT_EQ(faults.fired() > 0, path.failing_writes);
      EXPECT_EQ(disk.open_descriptors(), 0);
    }
  }
}

// The real host holds folders and locks for each run: a denied target there,
// in a folder of its own.
TEST(RepeatedFailures, ADeniedTargetOnTheRealFiles) {
  const struct {
    const char* edition;
    const EditionRun& run;
    int status;
    const char* shown;
  } cases[] = {
      {"A", kRunA, 255, "100% "},
      {"B", kRunB, 5, "Runtime error 005 at 0000:0233.\r\n"},
      {"C", kRunC, 0, "Error 75  at pgm-ctr: 200 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edition);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(32, 8));
    WriteFile(dir / "out.bmp", "read-only");
    ASSERT_EQ(chmod((dir / "out.bmp").c_str(), 0444), 0);
    ExpectNothingKept(c.run, host::RealFileSystem(), {"/1", dir / "in.bmp", dir / "out.bmp"}, c.status, c.shown);
    EXPECT_EQ(ReadFile(dir / "out.bmp"), "read-only");
  }
}

}  // namespace
}  // namespace haldup::testing
