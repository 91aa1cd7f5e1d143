// What every edition does in the hands of a user on a shared Linux machine:
// limits set in the shell (file size, umask), names that lead to other files
// (block devices, dangling links), compressed sources, a screen that does not
// read, and the disk space a run holds while it works.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <sstream>

#include "tests/all_editions/compressed_tables.h"
#include "tests/support/background_run.h"
#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/sanitizers.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

// Runs an edition under limits of limited_exec ("fsize=102400", "umask=0222").
ProcessResult RunLimited(const std::vector<std::string>& limits, Edition edition,
                         const std::vector<std::string>& args, const std::string& cwd) {
  std::vector<std::string> all = limits;
  all.push_back("--");
  all.push_back(BinaryPath(edition.program));
  all.insert(all.end(), args.begin(), args.end());
  return RunProcess(HALDUP_LIMITED_EXEC, all, cwd);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

TEST(SafeInUse, AFileSizeLimitIsAFullDisk) {
  // ulimit -f 100: the run is not killed; each edition ends as on a full disk.
  struct Case {
    Edition edition;
    int status;
    const char* out_begins;  // without a terminal edition A's progress goes here too
    const char* err_ends;
  } cases[] = {
      {Edition::kA, 255, "0% ", ""},
      {Edition::kB, 101, "Runtime error 101 at 0000:", "10%"},
      {Edition::kC, 0, "", " %   \r\nError 61  at pgm-ctr: 740 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition.program);
    TempDir dir;
    WriteFile(dir / "big.bmp", MakeBmp(512, 512));
    ProcessResult r = RunLimited({"fsize=102400"}, c.edition, {"*1", "big.bmp", "out.bmp"}, dir.path());
    EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, std::strlen(c.out_begins)), c.out_begins);
    EXPECT_TRUE(r.err.ends_with(c.err_ends)) << r.err;
    EXPECT_EQ(ReadFile(dir / "out.bmp").size(), 102400u) << "the target stops at the limit";
    EXPECT_FALSE(FileExists(dir / "out.tmp"));
  }
}

TEST(SafeInUse, ABlockDeviceIsNeverOpened) {
  // A disk under the temp name, as the target or as the source: access denied
  // wherever the run opens it, as for a pipe, and the node stays. The device
  // number is one that no disk here has, so that a fault would show as a
  // device that is not ready rather than as a write onto a disk.
  if (FileExists("/sys/dev/block/240:250")) GTEST_SKIP() << "device 240:250 exists here";
  struct Case {
    Edition edition;
    const char* where;
    int status;
    std::optional<std::string> out;  // not compared when missing (edition A's progress)
    std::string err;
  } cases[] = {
      {Edition::kA, "temp", 255, "50% 100% \r\n", ""},
      {Edition::kB, "temp", 5, "Runtime error 005 at 0000:0044.\r\n", ""},
      {Edition::kC, "temp", 0, "", "\r\n\r 50 %   \r 100 %   \r\n\r\nError 75  at pgm-ctr: 230 "},
      {Edition::kA, "target", 255, std::nullopt, ""},
      {Edition::kB, "target", 5, "Runtime error 005 at 0000:0233.\r\n", ""},
      {Edition::kC, "target", 0, "", "\r\n\r\nError 75  at pgm-ctr: 200 "},
      {Edition::kA, "source", 0, MessageLineOfA(kDataErrorText), ""},
      {Edition::kB, "source", 5, "Runtime error 005 at 0000:00C6.\r\n", ""},
      {Edition::kC, "source", 0, "", "\r\n\r\nError 75  at pgm-ctr: 300 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edition.program) + " " + c.where);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(16, 4));
    const std::string where = c.where;
    const std::string node = where == "temp" ? "out.tmp" : "disk";
    if (mknod((dir / node).c_str(), S_IFBLK | 0644, makedev(240, 250)) != 0) {
      GTEST_SKIP() << "cannot make a block device node: " << std::strerror(errno);
    }
    std::vector<std::string> args = {"/1", "in.bmp", "out.bmp"};
    if (where == "target") args[2] = "disk";
    if (where == "source") args[1] = "disk";
    ProcessResult r = RunProcess(BinaryPath(c.edition.program), args, dir.path());
    EXPECT_EQ(r.exit_status, c.status);
    if (c.out) {
      EXPECT_EQ(r.out, *c.out);
    }
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(S_ISBLK(ModeOf(dir / node))) << "the device lost its name";
  }
}

TEST(SafeInUse, NoFileIsMadeThroughADanglingLink) {
  // Edition C's binary open makes a missing source; through a link that leads
  // nowhere it would make a file in another directory. The open is refused
  // instead (access denied), and the other two editions read no file there.
  struct Case {
    Edition edition;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {Edition::kA, 0, MessageLineOfA(kDataErrorText), ""},
      {Edition::kB, 2, "Runtime error 002 at 0000:00C6.\r\n", ""},
      {Edition::kC, 0, "", "\r\n\r\nError 75  at pgm-ctr: 300 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition.program);
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
    ASSERT_EQ(symlink("elsewhere/made.bmp", (dir / "in.bmp").c_str()), 0);
    ProcessResult r = RunProcess(BinaryPath(c.edition.program), {"/1", "in.bmp", "out.bmp"}, dir.path());
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(FileExists(dir / "elsewhere/made.bmp"));
  }
}

TEST(SafeInUse, AUmaskNeverMakesARunsOwnFilesReadOnly) {
  // The files a run makes keep the owner's read and write whatever the umask
  // took, so that the run finishes them; the rest of the umask applies.
  struct Case {
    const char* umask;
    mode_t target_mode;
  } cases[] = {{"0222", 0644}, {"0277", 0600}, {"0077", 0600}, {"0022", 0644}, {"0777", 0600}};
  for (Edition edition : kEditions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(edition.program) + " umask " + c.umask);
      TempDir dir;
      WriteFile(dir / "in.bmp", MakeBmp(32, 8));
      // Twice: a first run leaves nothing that blocks the second.
      for (int round = 0; round < 2; ++round) {
        ProcessResult r = RunLimited({std::string("umask=") + c.umask}, edition,
                                     {"/2", "in.bmp", round == 0 ? "out.bmp" : "again.bmp"}, dir.path());
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("rror"), std::string::npos) << r.out;
        EXPECT_EQ(r.err.find("rror"), std::string::npos) << r.err;
      }
      for (const char* name : {"out.bmp", "again.bmp"}) {
        EXPECT_EQ(ModeOf(dir / name) & 07777, c.target_mode) << name;
        EXPECT_EQ(ParseBmp(ReadFile(dir / name)).width, 8) << name;
      }
      EXPECT_FALSE(FileExists(dir / "out.tmp"));
      EXPECT_FALSE(FileExists(dir / "again.tmp"));
    }
  }
}

TEST(SafeInUse, ACompressedSourceIsRefusedAsAWrongBitCountIs) {
  // A run-length coded image with its pixels at 1078 (biCompression 1) is no
  // image of the accepted kind: the same texts, status and files as for a
  // source of four bits per pixel.
  for (Edition edition : kEditions) {
    for (uint8_t compression : kCompressions) {
      SCOPED_TRACE(std::string(edition.program) + " biCompression " + std::to_string(compression));
      TempDir compressed, four_bits;
      PrepareCompressedCase(compressed, compression);
      PrepareCompressedCase(four_bits, 0);
      const std::string program = BinaryPath(edition.program);
      ProcessResult refused = RunProcess(program, {"/1", "in.bmp", "out.bmp"}, compressed.path());
      ProcessResult oracle = RunProcess(program, {"/1", "in.bmp", "out.bmp"}, four_bits.path());
      const bool data_error = oracle.out.find(kDataErrorText) != std::string::npos ||
                              oracle.err.find(kDataErrorText) != std::string::npos;
      EXPECT_TRUE(data_error) << oracle.out << oracle.err;
      EXPECT_EQ(refused.exit_status, oracle.exit_status);
      EXPECT_EQ(refused.out, oracle.out);
      EXPECT_EQ(refused.err, oracle.err);
      EXPECT_EQ(ReadFile(compressed / "out.bmp"), ReadFile(four_bits / "out.bmp"));
      EXPECT_EQ(FileExists(compressed / "out.tmp"), FileExists(four_bits / "out.tmp"));
    }
  }
}

TEST(SafeInUse, ARunWithoutTheMemoryItNeedsSaysSoAndTouchesNoFile) {
#ifdef HALDUP_SANITIZED_PROGRAMS
  GTEST_SKIP() << "the programs are built with AddressSanitizer, which needs more address space than any limit here";
#endif
  // ulimit -v over a range that runs from too little for the program to be
  // loaded at all to enough for the whole run: every run either cannot start
  // (the loader's status), or shows the memory text and leaves every file as
  // it was (editions A and B with status 8), or completes. None ends on an
  // uncaught exception or halfway.
  struct Case {
    Edition edition;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {Edition::kA, 8, kNoMemoryText + "\r\n", ""},
      {Edition::kB, 8, "", kNoMemoryText + "\r\n"},
      {Edition::kC, 0, "", kNoMemoryText},
  };
  const std::string source = MakeBmp(64, 64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition.program);
    TempDir alone;
    WriteFile(alone / "in.bmp", source);
    ASSERT_EQ(RunProcess(BinaryPath(c.edition.program), {"/1", "in.bmp", "out.bmp"}, alone.path()).exit_status, 0);
    const std::string result = ReadFile(alone / "out.bmp");
    int refused = 0, completed = 0;
    for (int kib = 4096; kib <= 12288; kib += 128) {
      SCOPED_TRACE("ulimit -v " + std::to_string(kib));
      TempDir dir;
      WriteFile(dir / "in.bmp", source);
      WriteFile(dir / "out.bmp", "the old target");
      ProcessResult r = RunLimited({"as=" + std::to_string(kib * 1024)}, c.edition,
                                   {"/1", "in.bmp", "out.bmp"}, dir.path());
      if (r.exit_status == 127 && r.out.empty()) continue;  // the loader could not start it
      const std::string target = ReadFile(dir / "out.bmp");
      if (r.out == c.out && r.err == c.err) {
        ++refused;
        EXPECT_EQ(r.exit_status, c.status);
        EXPECT_EQ(target, "the old target");
        EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bmp", "out.bmp"}));
      } else {
        ++completed;
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_EQ(target, result);
        EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bmp", "out.bmp"}));
      }
    }
    EXPECT_GT(refused, 0) << "no limit in the range left the run without its memory";
    EXPECT_GT(completed, 0);
  }
}

// A run whose screen (standard error: it has no terminal) is a pipe of one
// page that is full but for `room` bytes, so that the screen write that needs
// more waits.
class StalledRun {
 public:
  StalledRun(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
             size_t room = 0)
      : err_(Screen(room)), run_(program, args, cwd, err_.write_end) {
    close(err_.write_end);
  }
  ~StalledRun() { close(err_.read_end); }

  // Whether the run came to wait in a write to its screen.
  bool WaitsOnTheScreen() { return run_.ComesToWaitIn(SYS_write, "0x2"); }

  void Signal(int signal) { run_.Signal(signal); }

  // The exit status (128 + signal for a signal), or -1 when the run has not
  // ended (it is killed then).
  int Wait() { return run_.Wait(); }

 private:
  static internal::Pipe Screen(size_t room) {
    constexpr size_t kPage = 4096;
    internal::Pipe err = internal::MakePipe();
    EXPECT_EQ(fcntl(err.write_end, F_SETPIPE_SZ, kPage), static_cast<int>(kPage));
    const std::string filler(kPage - room, '.');
    EXPECT_EQ(write(err.write_end, filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    return err;
  }

  internal::Pipe err_;
  BackgroundRun run_;
};

TEST(SafeInUse, EditionBActsOnABreakThatComesWhileAScreenWriteWaits) {
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(64, 64));
  StalledRun run(BinaryPath(Edition::kB.program), {"/1", "in.bmp", "out.bmp"}, dir.path());
  ASSERT_TRUE(run.WaitsOnTheScreen());
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(), 255) << "the break was lost while the screen did not read";
  // The run ended where it stood: no result in place, the temp name clear.
  EXPECT_FALSE(FileExists(dir / "out.tmp"));
  EXPECT_EQ(ParseBmp(ReadFile(dir / "out.bmp")).width, 32);
}

TEST(SafeInUse, DiskSpaceHeldByARunNeverExceedsItsImage) {
  // Caught in the middle of a pass (waiting on its screen), the target holds no
  // more blocks than its whole image needs, so that a run killed now leaves no
  // file larger on the disk than its image.
  for (Edition edition : {Edition::kB, Edition::kC}) {
    SCOPED_TRACE(edition.program);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(128, 128));
    // Room for edition C's first line break, not for a progress line.
    StalledRun run(BinaryPath(edition.program), {"*1", "in.bmp", "out.bmp"}, dir.path(), 2);
    ASSERT_TRUE(run.WaitsOnTheScreen());
    struct stat st {};
    ASSERT_EQ(stat((dir / "out.bmp").c_str(), &st), 0);
    const int64_t image = 1078 + 256 * 256;
    EXPECT_GT(st.st_blocks, 0) << "nothing written or reserved yet";
    EXPECT_LE(int64_t{st.st_blocks} * 512, (image + 4095) / 4096 * 4096 + 4096);
    run.Signal(SIGKILL);
    EXPECT_EQ(run.Wait(), 128 + SIGKILL);
  }
}

}  // namespace
}  // namespace haldup::testing
