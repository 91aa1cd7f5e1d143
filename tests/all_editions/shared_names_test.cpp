// Names that other files or other runs share, as each real program meets them:
// hard and symbolic links under the temp name, as the target and as the source;
// runs at once whose temp names are the same file; and a run that cannot get
// its memory.
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/files.h"
#include "tests/support/background_run.h"
#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/turn_holder.h"

namespace haldup::testing {
namespace {

std::string Program(Edition edition) { return BinaryPath(edition.program); }

bool IsSymlink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string LinkText(const std::string& path) {
  char text[4096];
  ssize_t n = readlink(path.c_str(), text, sizeof text);
  return n < 0 ? std::string() : std::string(text, static_cast<size_t>(n));
}

// The image that `args` makes of `source` in a folder of its own, with plain
// names: the oracle for a run on names that other files share.
std::string ResultAlone(Edition edition, const std::string& source, const std::string& operation) {
  TempDir dir;
  WriteFile(dir / "in.bmp", source);
  ProcessResult r = RunProcess(Program(edition), {operation, "in.bmp", "alone.bmp"}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  return ReadFile(dir / "alone.bmp");
}

TEST(SharedNames, AHardLinkUnderTheTempNameGoesByItsNameAlone) {
  // Clearing the temp name would empty (or fill) the one file both names
  // share; the name goes instead, and the other name keeps its bytes.
  for (Edition edition : kEditions) {
    SCOPED_TRACE(edition.program);
    TempDir dir;
    const std::string source = MakeBmp(32, 8);
    WriteFile(dir / "in.bmp", source);
    WriteFile(dir / "keep.txt", "precious");
    ASSERT_EQ(link((dir / "keep.txt").c_str(), (dir / "out.tmp").c_str()), 0);
    ProcessResult r = RunProcess(Program(edition), {"/1", "in.bmp", "out.bmp"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dir / "keep.txt"), "precious");
    EXPECT_EQ(ReadFile(dir / "out.bmp"), ResultAlone(edition, source, "/1"));
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bmp", "keep.txt", "out.bmp"}));
  }
}

TEST(SharedNames, AHardLinkedTargetOfSeveralPassesKeepsInItsOtherNameWhatOnePassLeaves) {
  // The first pass writes the target, which then waits under the temp name and
  // is cleared after the second pass: by its name alone, so the other name
  // keeps what the first pass left there (it was emptied, or filled, before),
  // which is what a run of one pass leaves there.
  for (Edition edition : kEditions) {
    SCOPED_TRACE(edition.program);
    const std::string source = MakeBmp(32, 8);
    std::string after_one_pass;
    for (const char* operation : {"/1", "/2"}) {
      SCOPED_TRACE(operation);
      TempDir dir;
      WriteFile(dir / "in.bmp", source);
      WriteFile(dir / "victim.bmp", "an image the user keeps");
      ASSERT_EQ(link((dir / "victim.bmp").c_str(), (dir / "out.bmp").c_str()), 0);
      ProcessResult r = RunProcess(Program(edition), {operation, "in.bmp", "out.bmp"}, dir.path());
      EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
      EXPECT_EQ(ReadFile(dir / "out.bmp"), ResultAlone(edition, source, operation));
      EXPECT_FALSE(FileExists(dir / "out.tmp"));
      if (std::string(operation) == "/1") {
        after_one_pass = ReadFile(dir / "victim.bmp");
        EXPECT_GE(after_one_pass.size(), 1078u);
      } else {
        EXPECT_EQ(ReadFile(dir / "victim.bmp"), after_one_pass);
      }
    }
  }
}

TEST(SharedNames, ASymbolicLinkAsTheTargetStaysAndTheImageReachesItsFile) {
  struct Case {
    const char* what;
    const char* folder;  // made first, or ""
    const char* link_text;
    const char* file;    // the file the link leads to, from the run's folder
    bool file_exists;
  } cases[] = {
      {"a file beside it", "", "real.bmp", "real.bmp", true},
      {"a file in another folder", "elsewhere", "elsewhere/real.bmp", "elsewhere/real.bmp", true},
      {"a missing file", "elsewhere", "elsewhere/new.bmp", "elsewhere/new.bmp", false},
      {"a chain of links", "elsewhere", "elsewhere/step", "elsewhere/real.bmp", true},
  };
  for (Edition edition : kEditions) {
    for (const char* operation : {"/1", "/2", "*2"}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(edition.program) + " " + operation + ", a link to " + c.what);
        TempDir dir;
        const std::string source = MakeBmp(32, 8);
        WriteFile(dir / "in.bmp", source);
        if (*c.folder) {
          ASSERT_EQ(mkdir((dir / c.folder).c_str(), 0755), 0);
        }
        if (c.file_exists) WriteFile(dir / c.file, "old contents");
        if (std::string(c.link_text) == "elsewhere/step") {
          ASSERT_EQ(symlink("real.bmp", (dir / "elsewhere/step").c_str()), 0);
        }
        ASSERT_EQ(symlink(c.link_text, (dir / "out.bmp").c_str()), 0);
        ProcessResult r = RunProcess(Program(edition), {operation, "in.bmp", "out.bmp"}, dir.path());
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_TRUE(IsSymlink(dir / "out.bmp"));
        EXPECT_EQ(LinkText(dir / "out.bmp"), c.link_text);
        EXPECT_EQ(ReadFile(dir / c.file), ResultAlone(edition, source, operation));
        EXPECT_FALSE(FileExists(dir / "out.tmp"));
        EXPECT_FALSE(FileExists(dir / "elsewhere/real.tmp"));
      }
    }
  }
}

TEST(SharedNames, AFailingRunLeavesInALinkedTargetWhatItLeavesInAPlainOne) {
  // The second pass meets the size message (8 x 2 cannot be halved in
  // edition C; 16 x 4 halves twice elsewhere but not a third time). The run on
  // the link shows and leaves the same as the run on the file it leads to.
  for (Edition edition : kEditions) {
    SCOPED_TRACE(edition.program);
    const std::string source = MakeBmp(16, 4);
    TempDir plain, linked;
    for (const TempDir* dir : {&plain, &linked}) {
      WriteFile(*dir / "in.bmp", source);
      WriteFile(*dir / "real.bmp", "old contents");
    }
    ASSERT_EQ(symlink("real.bmp", (linked / "out.bmp").c_str()), 0);
    ProcessResult on_file = RunProcess(Program(edition), {"/3", "in.bmp", "real.bmp"}, plain.path());
    ProcessResult on_link = RunProcess(Program(edition), {"/3", "in.bmp", "out.bmp"}, linked.path());
    EXPECT_EQ(on_link.exit_status, on_file.exit_status);
    EXPECT_EQ(on_link.out, on_file.out);
    EXPECT_EQ(on_link.err, on_file.err);
    // The image between passes waits under the temp name of the name as typed.
    for (const auto& [in_linked, in_plain] : {std::pair{"real.bmp", "real.bmp"}, std::pair{"out.tmp", "real.tmp"}}) {
      EXPECT_EQ(FileExists(linked / in_linked), FileExists(plain / in_plain)) << in_plain;
      if (FileExists(plain / in_plain)) {
        EXPECT_EQ(ReadFile(linked / in_linked), ReadFile(plain / in_plain)) << in_plain;
      }
    }
    EXPECT_TRUE(IsSymlink(linked / "out.bmp"));
  }
}

TEST(SharedNames, ALoopOfLinksAsTheTargetIsAMissingPathAndStays) {
  struct Case {
    Edition edition;
    int status;
    const char* out;  // nullptr: edition A's progress, not compared
    const char* err;
  } cases[] = {
      {Edition::kA, 255, nullptr, ""},
      {Edition::kB, 3, "Runtime error 003 at 0000:0233.\r\n", ""},
      {Edition::kC, 0, "", "\r\n\r\nError 76  at pgm-ctr: 200 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition.program);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(32, 8));
    ASSERT_EQ(symlink("out.bmp", (dir / "out.bmp").c_str()), 0);
    ProcessResult r = RunProcess(Program(c.edition), {"/1", "in.bmp", "out.bmp"}, dir.path());
    EXPECT_EQ(r.exit_status, c.status);
    if (c.out) {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(LinkText(dir / "out.bmp"), "out.bmp");
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bmp", "out.bmp"}));
  }
}

TEST(SharedNames, ALinkWhoseFileHasANameLongerThanTheNameFieldsIsNeverWrittenThrough) {
  // Edition A's fields hold 79 characters and B's 255: the file such a link
  // leads to has no name the run could hold, so the run meets the link as
  // typed, whose create is denied, and the file stays as it was.
  struct Case {
    Edition edition;
    size_t file_name;  // characters of the file's own name, beside "elsewhere/"
    int status;
    const char* out;  // nullptr: edition A's progress, not compared
  } cases[] = {
      {Edition::kA, 80, 255, nullptr},
      {Edition::kB, 250, 5, "Runtime error 005 at 0000:0233.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition.program);
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(32, 8));
    ASSERT_EQ(mkdir((dir / "elsewhere").c_str(), 0755), 0);
    const std::string file = "elsewhere/" + std::string(c.file_name, 'n');
    WriteFile(dir / file, "old contents");
    ASSERT_EQ(symlink(file.c_str(), (dir / "out.bmp").c_str()), 0);
    ProcessResult r = RunProcess(Program(c.edition), {"/1", "in.bmp", "out.bmp"}, dir.path());
    EXPECT_EQ(r.exit_status, c.status);
    if (c.out) {
      EXPECT_EQ(r.out, c.out);
    }
    EXPECT_EQ(ReadFile(dir / file), "old contents");
    EXPECT_EQ(LinkText(dir / "out.bmp"), file);
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"elsewhere", file, "in.bmp", "out.bmp"}));
  }
}

TEST(SharedNames, ALinkThatLeadsToTheSourceOrTheTempNameIsRefused) {
  for (Edition edition : kEditions) {
    for (const char* link_text : {"in.bmp", "out.tmp"}) {
      SCOPED_TRACE(std::string(edition.program) + " out.bmp -> " + link_text);
      TempDir dir;
      const std::string source = MakeBmp(32, 8);
      WriteFile(dir / "in.bmp", source);
      ASSERT_EQ(symlink(link_text, (dir / "out.bmp").c_str()), 0);
      ProcessResult r = RunProcess(Program(edition), {"/1", "in.bmp", "out.bmp"}, dir.path());
      EXPECT_EQ(r.exit_status, 0);
      const std::string shown = r.out + r.err;
      EXPECT_NE(shown.find("usage"), std::string::npos) << shown;
      EXPECT_EQ(ReadFile(dir / "in.bmp"), source);
      EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bmp", "out.bmp"}));
    }
  }
}

TEST(SharedNames, ASymbolicLinkAsTheSourceIsReadAndStays) {
  for (Edition edition : kEditions) {
    SCOPED_TRACE(edition.program);
    TempDir dir;
    const std::string source = MakeBmp(32, 8);
    ASSERT_EQ(mkdir((dir / "images").c_str(), 0755), 0);
    WriteFile(dir / "images/real.bmp", source);
    ASSERT_EQ(symlink("images/real.bmp", (dir / "in.bmp").c_str()), 0);
    ProcessResult r = RunProcess(Program(edition), {"/2", "in.bmp", "out.bmp"}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(ReadFile(dir / "out.bmp"), ResultAlone(edition, source, "/2"));
    EXPECT_TRUE(IsSymlink(dir / "in.bmp"));
    EXPECT_EQ(ReadFile(dir / "images/real.bmp"), source);
  }
}

TEST(SharedNames, ARunWaitsWhileTheLockOnItsTempNameIsHeldAndGoesOnWhenItsHolderIsKilled) {
  // The lock is the host's own: the test takes the one a run takes, in a
  // process of its own that is then killed while it holds it.
  for (Edition edition : kEditions) {
    SCOPED_TRACE(edition.program);
    TempDir dir;
    const std::string source = MakeBmp(32, 8);
    WriteFile(dir / "in.bmp", source);
    // Another spelling of the same directory: the same lock.
    const pid_t holder = HoldTurn(std::string(), dir.path() + "/./out.tmp");
    ASSERT_GT(holder, 0);

    BackgroundRun run(Program(edition), {"/1", "in.bmp", "out.bmp"}, dir.path());
    EXPECT_TRUE(run.ComesToWaitIn(SYS_flock)) << "the run did not wait for the lock";
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bmp"})) << "a waiting run touches no file";
    EndHolder(holder);
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_EQ(ReadFile(dir / "out.bmp"), ResultAlone(edition, source, "/1"));
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bmp", "out.bmp"})) << "no lock file beside the images";
  }
}

TEST(SharedNames, EditionBEndsOnABreakWhileItWaitsForTheLock) {
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(32, 8));
  const pid_t holder = HoldTurn(std::string(), dir / "out.tmp");
  ASSERT_GT(holder, 0);
  BackgroundRun run(Program(Edition::kB), {"/1", "in.bmp", "out.bmp"}, dir.path());
  ASSERT_TRUE(run.ComesToWaitIn(SYS_flock));
  run.Signal(SIGINT);
  EXPECT_EQ(run.Wait(), 255) << "the break was lost while the run waited";
  EXPECT_EQ(Listing(dir), (std::set<std::string>{"in.bmp"})) << "the run touched no file";
  EndHolder(holder);
}

TEST(SharedNames, RunsAtOnceOnOneTempNameEachLeaveTheirOwnResult) {
  // Six runs at a time, two of each edition, whose targets img.<n>.bmp all
  // have the temp name img.tmp, each with its own source and operation; a
  // bounded number of rounds, each run bounded in time. Every run shows,
  // ends and leaves what it does alone.
  constexpr int kRounds = 12;
  constexpr int kRunsAtOnce = 6;
  struct Job {
    Edition edition;
    std::string operation;
    std::string source;
    ProcessResult alone;
    std::string result;
  };
  std::vector<Job> jobs;
  for (int n = 0; n < kRunsAtOnce; ++n) {
    Job job;
    job.edition = kEditions[n % std::size(kEditions)];
    job.operation = n < 3 ? "/2" : "*2";
    job.source = MakeBmp(32 + 16 * n, 8 + 4 * n, [n](int x, int y) { return static_cast<uint8_t>(x * 3 + y * 5 + n * 41); });
    TempDir dir;
    WriteFile(dir / "src.bmp", job.source);
    job.alone = RunProcess(Program(job.edition), {job.operation, "src.bmp", "img.alone.bmp"}, dir.path());
    job.result = ReadFile(dir / "img.alone.bmp");
    ASSERT_EQ(job.alone.exit_status, 0);
    jobs.push_back(job);
  }
  int wrong = 0;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    std::set<std::string> expected_names;
    for (int n = 0; n < kRunsAtOnce; ++n) {
      WriteFile(dir / ("src" + std::to_string(n) + ".bmp"), jobs[n].source);
      expected_names.insert("src" + std::to_string(n) + ".bmp");
      expected_names.insert("img." + std::to_string(n) + ".bmp");
    }
    std::vector<ProcessResult> results(kRunsAtOnce);
    std::vector<std::thread> threads;
    for (int n = 0; n < kRunsAtOnce; ++n) {
      threads.emplace_back([&, n] {
        results[n] = RunProcess(Program(jobs[n].edition),
                                {jobs[n].operation, "src" + std::to_string(n) + ".bmp",
                                 "img." + std::to_string(n) + ".bmp"},
                                dir.path(), 20000);
      });
    }
    for (std::thread& t : threads) t.join();
    for (int n = 0; n < kRunsAtOnce; ++n) {
      SCOPED_TRACE("round " + std::to_string(round) + ", run " + std::to_string(n));
      const bool right = results[n].exit_status == jobs[n].alone.exit_status &&
                         results[n].out == jobs[n].alone.out && results[n].err == jobs[n].alone.err &&
                         ReadFile(dir / ("img." + std::to_string(n) + ".bmp")) == jobs[n].result;
      EXPECT_TRUE(right);
      if (!right) ++wrong;
    }
    EXPECT_EQ(Listing(dir), expected_names);
    if (wrong > 0) break;  // one round that shows it is enough
  }
}

}  // namespace
}  // namespace haldup::testing
