// The real programs in folders that another local user may write, attacked as
// that user would: a link planted at the target while the run waits for its
// turn, the temp name exchanged with a link again and again, two users' runs
// on one temp name, a lock place that the other user took or spoiled, and one
// target under two spellings. The suite makes the two users it plays
// (tests/shared_folders/test_users.h) and skips when it cannot (not root).
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/files.h"
#include "tests/shared_folders/test_users.h"
#include "tests/support/background_run.h"
#include "tests/support/child_process.h"
#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/turn_holder.h"
#include "tests/support/sanitizers.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

constexpr const char* kProtectedBytes = "notes that only their owner may write";

std::string Program(Edition edition) { return BinaryPath(edition.program); }

// The programs the test users run: every edition's and the test's helpers.
std::vector<std::string> ProgramsToReach() {
  std::vector<std::string> programs;
  for (Edition edition : kEditions) programs.push_back(edition.program);
  for (const char* helper : {"exchange_names", "plant_links", "limited_exec"}) programs.push_back(helper);
  return programs;
}

bool IsSymlink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The image that `operation` makes of `source`, made alone in a folder of the
// test's own.
std::string ResultAlone(Edition edition, const std::string& source, const std::string& operation) {
  TempDir dir;
  WriteFile(dir / "in.bmp", source);
  ProcessResult r = RunProcess(Program(edition), {operation, "in.bmp", "alone.bmp"}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
  return ReadFile(dir / "alone.bmp");
}

// Whether a run ended as a failing file operation does in its edition: A's
// status 255, B's failure report, C's run-time error.
bool FailedAsAFileOperation(Edition edition, const ProcessResult& r) {
  if (edition == Edition::kA) return r.exit_status == 255;
  if (edition == Edition::kB) return r.exit_status != 0 && r.out.find("Runtime error ") != std::string::npos;
  return r.exit_status == 0 && r.err.find("Error ") != std::string::npos;
}

// Everything that can be read from `fd` until its end; closes it.
std::string ReadAllAndClose(int fd) {
  std::string all;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, static_cast<size_t>(n));
  close(fd);
  return all;
}

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

bool Succeeded(Edition edition, const ProcessResult& r) {
  return r.exit_status == 0 && (edition != Edition::kC || r.err.find("Error ") == std::string::npos);
}

// The two users and the folders of a case: `shared` (mode 2770, the shared
// group's), and a private folder of the owner's holding the protected file.
class SharedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<TestUser> owner = EnsureUser("haldup-owner");
    std::optional<TestUser> other = EnsureUser("haldup-other");
    if (!owner || !other) GTEST_SKIP() << "the test users cannot be made (not root)";
    owner_ = *owner;
    other_ = *other;
    ASSERT_EQ(chmod(root_.path().c_str(), 0755), 0);
    shared_ = root_ / "shared";
    ASSERT_EQ(mkdir(shared_.c_str(), 0700), 0);
    GiveTo(shared_, TestUser{"root", 0, owner_.gid}, 02770);
    private_ = root_ / "private";
    ASSERT_EQ(mkdir(private_.c_str(), 0700), 0);
    GiveTo(private_, owner_, 0700);
    protected_file_ = private_ + "/notes";
    WriteFile(protected_file_, kProtectedBytes);
    GiveTo(protected_file_, owner_, 0600);
  }

  // Writes `bytes` as `name` in `folder`, a file of `user`'s.
  void Put(const std::string& folder, const std::string& name, const std::string& bytes, const TestUser& user) {
    WriteFile(folder + "/" + name, bytes);
    GiveTo(folder + "/" + name, user, 0664);  // every open is for reading and writing
  }

  // Makes a folder that only the owner may write, holding the owner's in.bmp
  // (32 x 8); *own is its path.
  void MakeOwnFolder(std::string* own) {
    *own = root_ / "own";
    ASSERT_EQ(mkdir(own->c_str(), 0755), 0);
    GiveTo(*own, owner_, 0755);
    Put(*own, "in.bmp", MakeBmp(32, 8), owner_);
  }

  // The copy of `edition`'s program that the test users run.
  std::string Own(Edition edition) const { return root_.Program(edition.program); }

  // Runs `program` as `user`; a run that does not start fails the test.
  ProcessResult RunAs(const TestUser& user, const std::string& program, const std::vector<std::string>& args,
                      const std::string& cwd) {
    ProcessResult r = RunProcess(kSetpriv, AsUser(user, program, args), cwd);
    Started(r.exit_status, program + " as " + user.name);
    return r;
  }

  void ExpectProtectedUntouched() {
    EXPECT_EQ(ReadFile(protected_file_), kProtectedBytes) << "the protected file was written";
  }

  ReachableFolder root_{ProgramsToReach()};
  TestUser owner_, other_;
  std::string shared_, private_, protected_file_;
};

// Holds a read-only descriptor of `folder` with an exclusive lock on it, as
// anyone who may read the folder can.
class FolderLockHolder {
 public:
  explicit FolderLockHolder(const std::string& folder) : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY)) {
    EXPECT_GE(fd_, 0) << folder;
    EXPECT_EQ(flock(fd_, LOCK_EX), 0);
  }
  ~FolderLockHolder() { Release(); }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST_F(SharedFolderTest, ALinkPutAtTheTargetWhileTheRunWaitsForItsTurnIsADeniedOperation) {
  // The run resolves its target before it waits; the other user plants a link
  // to the owner's notes under the target name during the wait. The run's
  // create of the target is denied at its place, and the notes keep their
  // bytes.
  struct Case {
    Edition edition;
    int status;
    const char* err;  // a part of standard error (edition B reports on standard output)
  } cases[] = {
      {Edition::kA, 255, ""},
      {Edition::kB, 5, ""},
      {Edition::kC, 0, "Error 75  at pgm-ctr: 200 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition.program);
    Put(shared_, "in.bmp", MakeBmp(32, 8), owner_);
    std::vector<std::string> line = AsUser(owner_, Own(c.edition), {"/2", "in.bmp", "out.bmp"});
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    FolderLockHolder turn(shared_);
    BackgroundRun run(kSetpriv, line, shared_, err[1]);
    close(err[1]);
    ASSERT_TRUE(run.ComesToWaitIn(SYS_flock)) << "the run did not wait for its turn";
    ProcessResult ln = RunProcess(kSetpriv, AsUser(other_, "/bin/ln", {"-s", protected_file_, "out.bmp"}), shared_);
    ASSERT_EQ(ln.exit_status, 0) << ln.err;
    turn.Release();
    EXPECT_EQ(run.Wait(), c.status);
    const std::string shown = ReadAllAndClose(err[0]);
    EXPECT_NE(shown.find(c.err), std::string::npos) << shown;
    ExpectProtectedUntouched();
    EXPECT_TRUE(IsSymlink(shared_ + "/out.bmp")) << "the link stays where it was put";
    for (const char* name : {"in.bmp", "out.bmp", "out.tmp"}) unlink((shared_ + "/" + name).c_str());
  }
}

TEST_F(SharedFolderTest, TheTempNameExchangedWithALinkAgainAndAgainIsNeverWrittenThrough) {
  // The other user keeps exchanging out.tmp with a link to the owner's notes
  // while the owner runs each edition in turn, 2000 runs in all: the notes keep
  // their bytes, and every run either succeeds with its image in place or
  // fails as a file operation does.
  constexpr int kRuns = 2000;
  constexpr int kSecondsAtMost = 240;  // the exchanger stops on its own then
  const std::string source = MakeBmp(32, 8);
  Put(shared_, "in.bmp", source, owner_);
  std::string expected[std::size(kEditions)];
  for (size_t e = 0; e < std::size(kEditions); ++e) expected[e] = ResultAlone(kEditions[e], source, "/1");

  BackgroundRun exchanger(kSetpriv,
                          AsUser(other_, root_.Program("exchange_names"),
                                 {shared_, "out.tmp", "swap", protected_file_, std::to_string(kSecondsAtMost)}),
                          shared_);
  int succeeded = 0, failed = 0;
  for (int n = 0; n < kRuns; ++n) {
    const size_t e = n % std::size(kEditions);
    const Edition edition = kEditions[e];
    unlink((shared_ + "/out.bmp").c_str());
    ProcessResult r = RunAs(owner_, Own(edition), {"/1", "in.bmp", "out.bmp"}, shared_);
    const bool ok = Succeeded(edition, r);
    if (ok) {
      ++succeeded;
      EXPECT_FALSE(IsSymlink(shared_ + "/out.bmp"));
      EXPECT_EQ(ReadFile(shared_ + "/out.bmp"), expected[e])
          << "run " << n << " of " << edition.program << " succeeded without its image";
    } else {
      ++failed;
      EXPECT_TRUE(FailedAsAFileOperation(edition, r)) << edition.program << " " << r.exit_status << r.out << r.err;
    }
    if (ReadFile(protected_file_) != kProtectedBytes) {
      ADD_FAILURE() << "run " << n << " of " << edition.program << " wrote through the link";
      break;
    }
    if (::testing::Test::HasFailure()) break;
  }
  exchanger.Signal(SIGKILL);
  EXPECT_EQ(succeeded + failed, kRuns);
  // A run is denied only when an exchange met it: without one, no race was made.
  EXPECT_GT(failed, 0) << "no exchange ever met a run";
  ExpectProtectedUntouched();
  RecordProperty("succeeded", succeeded);
  RecordProperty("failed", failed);
}

TEST_F(SharedFolderTest, ALinkPutUnderTheTargetNameTheMomentItIsFreeIsNeverWrittenThrough) {
  // The target name is free between passes (A /2, C /2) and in edition B
  // between its delete and its create of the target (/1). The other user puts
  // a link to the owner's notes there whenever it is free; each run starts
  // with the owner's own file under the name. The notes keep their bytes, and
  // a run that succeeds has its image in place.
  constexpr int kRunsEach = 100;
  constexpr int kSecondsAtMost = 120;  // the planter stops on its own then
  const std::string source = MakeBmp(32, 8);
  Put(shared_, "in.bmp", source, owner_);
  struct Case {
    Edition edition;
    const char* operation;
  } cases[] = {{Edition::kA, "/2"}, {Edition::kB, "/1"}, {Edition::kC, "/2"}};
  std::string expected[std::size(cases)];
  for (size_t i = 0; i < std::size(cases); ++i) expected[i] = ResultAlone(cases[i].edition, source, cases[i].operation);
  BackgroundRun planter(kSetpriv,
                        AsUser(other_, root_.Program("plant_links"),
                               {shared_, "out.bmp", protected_file_, std::to_string(kSecondsAtMost)}),
                        shared_);
  int succeeded = 0, denied = 0;
  for (size_t n = 0; n < std::size(cases) * kRunsEach && !HasFailure(); ++n) {
    const size_t i = n % std::size(cases);
    const Case& c = cases[i];
    // The owner's file under the target name, put there in one step.
    Put(shared_, "ready.bmp", "the owner's older image", owner_);
    ASSERT_EQ(rename((shared_ + "/ready.bmp").c_str(), (shared_ + "/out.bmp").c_str()), 0);
    unlink((shared_ + "/out.tmp").c_str());
    ProcessResult r = RunAs(owner_, Own(c.edition), {c.operation, "in.bmp", "out.bmp"}, shared_);
    if (Succeeded(c.edition, r)) {
      ++succeeded;
      EXPECT_FALSE(IsSymlink(shared_ + "/out.bmp"));
      EXPECT_EQ(ReadFile(shared_ + "/out.bmp"), expected[i])
          << c.edition.program << " succeeded without its image";
    } else {
      ++denied;
      EXPECT_TRUE(FailedAsAFileOperation(c.edition, r)) << c.edition.program << " " << r.exit_status << r.out << r.err;
    }
    EXPECT_EQ(ReadFile(protected_file_), kProtectedBytes) << "run " << n << " of " << c.edition.program;
  }
  planter.Signal(SIGKILL);
  // A run is denied only when a planted link met it: without one, no race was made.
  EXPECT_GT(denied, 0) << "no planted link ever met a run";
  RecordProperty("succeeded", succeeded);
  RecordProperty("denied", denied);
}

TEST_F(SharedFolderTest, RunsOfTwoUsersOnOneTempNameTakeTurns) {
  // In a folder that both may write, the turn is the folder's lock: while it
  // is held, a run of either user waits; and runs of both at once on names
  // that share img.tmp each leave their own image.
  Put(shared_, "src.bmp", MakeBmp(32, 8), owner_);
  {
    FolderLockHolder turn(shared_);
    BackgroundRun by_owner(kSetpriv, AsUser(owner_, Own(Edition::kA), {"/1", "src.bmp", "img.one.bmp"}), shared_);
    BackgroundRun by_other(kSetpriv, AsUser(other_, Own(Edition::kB), {"/1", "src.bmp", "img.two.bmp"}), shared_);
    EXPECT_TRUE(by_owner.ComesToWaitIn(SYS_flock));
    EXPECT_TRUE(by_other.ComesToWaitIn(SYS_flock));
    turn.Release();
    EXPECT_EQ(by_owner.Wait(), 0);
    EXPECT_EQ(by_other.Wait(), 0);
  }
  constexpr int kRounds = 6;
  constexpr int kRunsAtOnce = 6;
  struct Job {
    const TestUser* user;
    Edition edition;
    std::string operation, source, result;
  };
  std::vector<Job> jobs;
  for (int n = 0; n < kRunsAtOnce; ++n) {
    Job job{n % 2 == 0 ? &owner_ : &other_, kEditions[n % std::size(kEditions)], n < 3 ? "/1" : "*1",
            MakeBmp(32 + 8 * n, 8 + 2 * n, [n](int x, int y) { return static_cast<uint8_t>(x * 7 + y * 3 + n * 29); }),
            ""};
    job.result = ResultAlone(job.edition, job.source, job.operation);
    jobs.push_back(job);
  }
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    for (int n = 0; n < kRunsAtOnce; ++n) {
      Put(shared_, "src" + std::to_string(n) + ".bmp", jobs[n].source, *jobs[n].user);
      unlink((shared_ + "/img." + std::to_string(n) + ".bmp").c_str());
    }
    std::vector<ProcessResult> results(kRunsAtOnce);
    std::vector<std::thread> threads;
    for (int n = 0; n < kRunsAtOnce; ++n) {
      threads.emplace_back([&, n] {
        results[n] = RunAs(*jobs[n].user, Own(jobs[n].edition),
                           {jobs[n].operation, "src" + std::to_string(n) + ".bmp", "img." + std::to_string(n) + ".bmp"},
                           shared_);
      });
    }
    for (std::thread& t : threads) t.join();
    for (int n = 0; n < kRunsAtOnce; ++n) {
      SCOPED_TRACE("round " + std::to_string(round) + ", run " + std::to_string(n));
      EXPECT_TRUE(Succeeded(jobs[n].edition, results[n])) << results[n].out << results[n].err;
      EXPECT_EQ(ReadFile(shared_ + "/img." + std::to_string(n) + ".bmp"), jobs[n].result);
    }
    EXPECT_FALSE(FileExists(shared_ + "/img.tmp"));
  }
}

// The owner's lock places under /tmp (the first name, and the next ones that
// serve when another user took it), set aside for a test and put back after
// it. The places are the machine's: one test at a time holds them.
class OwnersPlace {
 public:
  static constexpr int kNames = 4;
  OwnersPlace(const TestUser& owner, const std::string& aside) : aside_(aside) {
    one_at_a_time_ = open("/tmp/haldup-lock-place-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(one_at_a_time_, 0);
    EXPECT_EQ(flock(one_at_a_time_, LOCK_EX), 0);
    for (int n = 0; n < kNames; ++n) {
      paths_[n] = "/tmp/haldup-" + std::to_string(owner.uid);
      if (n > 0) paths_[n].append("-").append(std::to_string(n));
      had_[n] = rename(paths_[n].c_str(), (aside_ + std::to_string(n)).c_str()) == 0;
    }
  }
  ~OwnersPlace() {
    Clear();
    for (int n = 0; n < kNames; ++n) {
      if (had_[n]) rename((aside_ + std::to_string(n)).c_str(), paths_[n].c_str());
    }
    close(one_at_a_time_);
  }
  // The place's n-th name (0: the one taken first).
  const std::string& path(int n = 0) const { return paths_[n]; }
  // Removes whatever bears the places' names now.
  void Clear() const {
    for (const std::string& path : paths_) {
      if (IsSymlink(path)) {
        unlink(path.c_str());
      } else {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
      }
    }
  }
  // Whether the owner has a run-time directory, whose place comes first.
  static bool RunTimeDirectory(const TestUser& owner) {
    return access(("/run/user/" + std::to_string(owner.uid)).c_str(), F_OK) == 0;
  }

 private:
  const std::string aside_;
  std::string paths_[kNames];
  bool had_[kNames] = {};
  int one_at_a_time_ = -1;
};

TEST_F(SharedFolderTest, ALockPlaceThatAnotherUserTookOrSpoiledIsNeverUsedAndTheRunStillTakesItsTurn) {
  // In a folder of the owner's alone, the turn is a lock per name in the
  // owner's lock place. A name of the place that another user took or spoiled
  // is passed over for the next one, never used; the folder's own lock, which
  // anyone who may read the folder can hold, is not the turn there. With every
  // name taken (and the owner, as here, without a home), the run is refused
  // and touches nothing.
  if (OwnersPlace::RunTimeDirectory(owner_)) GTEST_SKIP() << "the owner's place is in its run-time directory";
  OwnersPlace place(owner_, root_ / "place-aside");
  std::string own;
  ASSERT_NO_FATAL_FAILURE(MakeOwnFolder(&own));
  const std::string others = root_ / "others";
  ASSERT_EQ(mkdir(others.c_str(), 0755), 0);
  GiveTo(others, other_, 0777);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> spoil;
  } cases[] = {
      {"a folder of the other user's",
       [&](const std::string& path) {
         ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
         GiveTo(path, other_, 0777);
       }},
      {"a link to a folder of the other user's", [&](const std::string& path) {
         ASSERT_EQ(symlink(others.c_str(), path.c_str()), 0);
         ASSERT_EQ(lchown(path.c_str(), other_.uid, other_.gid), 0);
       }},
      {"the owner's, open to everyone", [&](const std::string& path) {
         ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
         GiveTo(path, owner_, 0777);
       }},
      {"a file of the other user's", [&](const std::string& path) {
         WriteFile(path, "");
         GiveTo(path, other_, 0666);
       }},
  };
  const std::string image = ResultAlone(Edition::kA, MakeBmp(32, 8), "/1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.spoil(place.path(0));
    {
      // The folder's lock held by anyone does not stop the run ...
      FolderLockHolder folder(own);
      EXPECT_EQ(RunAs(owner_, Own(Edition::kA), {"/1", "in.bmp", "out.bmp"}, own).exit_status, 0);
      EXPECT_EQ(ReadFile(own + "/out.bmp"), image);
      unlink((own + "/out.bmp").c_str());
    }
    // ... the turn in the next name of the place does.
    struct stat st {};
    ASSERT_EQ(lstat(place.path(1).c_str(), &st), 0) << "the next name was not taken";
    EXPECT_TRUE(S_ISDIR(st.st_mode) && st.st_uid == owner_.uid && (st.st_mode & 0777) == 0700);
    const pid_t holder = HoldTurn(own + "/out.bmp", own + "/out.tmp", owner_.uid, owner_.gid);
    ASSERT_GT(holder, 0);
    {
      BackgroundRun run(kSetpriv, AsUser(owner_, Own(Edition::kA), {"/1", "in.bmp", "out.bmp"}), own);
      EXPECT_TRUE(run.ComesToWaitIn(SYS_flock)) << "the run went on without its turn";
      EXPECT_FALSE(FileExists(own + "/out.bmp"));
      EndHolder(holder);
      EXPECT_EQ(run.Wait(), 0);
    }
    EXPECT_EQ(ReadFile(own + "/out.bmp"), image);
    EXPECT_EQ(NamesIn(others), std::set<std::string>{}) << "a file was made in the other's folder";
    unlink((own + "/out.bmp").c_str());
    place.Clear();
  }
  // Every name taken: refused as a denied file operation, no file touched.
  for (int n = 0; n < OwnersPlace::kNames; ++n) cases[n % 4].spoil(place.path(n));
  ProcessResult refused = RunAs(owner_, Own(Edition::kA), {"/1", "in.bmp", "out.bmp"}, own);
  EXPECT_EQ(refused.exit_status, 255) << refused.out << refused.err;
  EXPECT_FALSE(FileExists(own + "/out.bmp"));
  EXPECT_FALSE(FileExists(own + "/out.tmp"));
  EXPECT_EQ(NamesIn(others), std::set<std::string>{}) << "a file was made in the other's folder";
}

TEST_F(SharedFolderTest, ALockPlaceMadeUnderAUmaskThatTakesEveryRightIsMendedAndUsed) {
  // A run under umask 0777 makes the place with no right for its owner; the
  // next run gives the owner's rights back and takes its turn there: while the
  // turn on its name is held, it waits.
  if (OwnersPlace::RunTimeDirectory(owner_)) GTEST_SKIP() << "the owner's place is in its run-time directory";
  OwnersPlace place(owner_, root_ / "place-aside");
  std::string own;
  ASSERT_NO_FATAL_FAILURE(MakeOwnFolder(&own));
  ProcessResult first = RunAs(owner_, root_.Program("limited_exec"), {"umask=0777", "--", Own(Edition::kA), "/1", "in.bmp", "first.bmp"}, own);
  EXPECT_EQ(first.exit_status, 0) << first.out << first.err;
  struct stat st {};
  ASSERT_EQ(lstat(place.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the place keeps its owner's rights";
  ProcessResult second = RunAs(owner_, Own(Edition::kB), {"/1", "in.bmp", "second.bmp"}, own);
  EXPECT_EQ(second.exit_status, 0) << second.out << second.err;
  EXPECT_EQ(NamesIn(place.path()), std::set<std::string>{}) << "a finished run leaves no lock file";
}

TEST_F(SharedFolderTest, LockFilesThatKilledRunsLeaveAreOnePerNameAtMost) {
  // Runs killed while they hold their turn (each stalled on a full standard
  // output) leave their lock files; killing runs on the same names again adds
  // none: the place holds one file per name at most, a run's target and temp
  // name (and never more than its slots, whatever the names).
  if (OwnersPlace::RunTimeDirectory(owner_)) GTEST_SKIP() << "the owner's place is in its run-time directory";
  OwnersPlace place(owner_, root_ / "place-aside");
  std::string own;
  ASSERT_NO_FATAL_FAILURE(MakeOwnFolder(&own));
  constexpr int kNames = 12;
  size_t after_first_round = 0;
  for (int round = 0; round < 2; ++round) {
    for (int n = 0; n < kNames; ++n) {
      std::string target = std::to_string(n);
      target.insert(0, 1, 't');
      target.append(".bmp");
      SCOPED_TRACE(target + ", round " + std::to_string(round + 1));
      // A pipe already full, that no one reads: the run's first text waits.
      int out[2];
      ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
      ASSERT_EQ(fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
      const std::string filler(4096, 'x');
      while (write(out[1], filler.data(), filler.size()) > 0) {
      }
      ASSERT_EQ(fcntl(out[1], F_SETFL, 0), 0);
      internal::ExecPlan plan(kSetpriv,
                              AsUser(owner_, Own(Edition::kA), {"/1", "in.bmp", target}),
                              own);
      const pid_t pid = fork();
      if (pid == 0) {
        setsid();
        int null_fd = open("/dev/null", O_RDWR);
        dup2(null_fd, 0);
        dup2(out[1], 1);
        dup2(null_fd, 2);
        plan.ExecInChild(-1);
      }
      close(out[1]);
      EXPECT_TRUE(ComesToWaitIn(pid, SYS_write)) << "the run never came to write its first text";
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      close(out[0]);
    }
    const size_t files = NamesIn(place.path()).size();
    EXPECT_GE(files, 1u) << "a killed run left its lock file";
    EXPECT_LE(files, static_cast<size_t>(2 * kNames)) << "more than one lock file for each target and temp name";
    if (round == 0) {
      after_first_round = files;
    } else {
      EXPECT_EQ(files, after_first_round) << "runs killed again on the same names added lock files";
    }
  }
  // And a run on one of those names takes its turn there as ever.
  ProcessResult again = RunAs(owner_, Own(Edition::kC), {"/1", "in.bmp", "t0.bmp"}, own);
  EXPECT_TRUE(Succeeded(Edition::kC, again)) << again.err;
}


TEST_F(SharedFolderTest, RootsRunsInAFolderOfTheOwnersAloneTakeTurnsWithTheOwnersRuns) {
  // Only its owner and root may write such a folder: root's runs take their
  // turns per name in the owner's lock place, so each waits for the other's.
  if (OwnersPlace::RunTimeDirectory(owner_)) GTEST_SKIP() << "the owner's place is in its run-time directory";
  OwnersPlace place(owner_, root_ / "place-aside");
  std::string own;
  ASSERT_NO_FATAL_FAILURE(MakeOwnFolder(&own));
  const std::string image = ResultAlone(Edition::kA, MakeBmp(32, 8), "/1");
  for (const bool owner_holds : {true, false}) {
    SCOPED_TRACE(owner_holds ? "the owner holds the turn, root runs" : "root holds the turn, the owner runs");
    const pid_t holder = owner_holds ? HoldTurn(own + "/out.bmp", own + "/out.tmp", owner_.uid, owner_.gid)
                                      : HoldTurn(own + "/out.bmp", own + "/out.tmp");
    ASSERT_GT(holder, 0);
    std::vector<std::string> line = {"/1", "in.bmp", "out.bmp"};
    BackgroundRun run(owner_holds ? Own(Edition::kA) : kSetpriv,
                      owner_holds ? line : AsUser(owner_, Own(Edition::kA), line), own);
    EXPECT_TRUE(run.ComesToWaitIn(SYS_flock)) << "the run did not wait for the other user's turn";
    EXPECT_FALSE(FileExists(own + "/out.bmp"));
    EndHolder(holder);
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_EQ(ReadFile(own + "/out.bmp"), image);
    unlink((own + "/out.bmp").c_str());
  }
  // Every lock file in the owner's place is the owner's.
  for (const std::string& name : NamesIn(place.path())) {
    struct stat st {};
    ASSERT_EQ(lstat((place.path() + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner_.uid) << name;
  }
}

// Makes `path` as `user` would (a file of theirs, holding `bytes`, with
// exactly `mode`), in a process of its own: whether it was made.
bool PutAs(const TestUser& user, const std::string& path, const std::string& bytes, mode_t mode) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(1);
    umask(0);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) _exit(1);
    _exit(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The command line that runs `program` as `user` under strace, each rename,
// link and unlink of the run slowed by `delay_ms`, after the call is done
// (`slow` "delay_exit") or before it starts ("delay_enter"), so that another
// user's step fits between two of the run's; the calls slowed are logged in
// `log`.
std::vector<std::string> SlowedAs(const TestUser& user, const std::string& log, const std::string& program,
                                  const std::vector<std::string>& args, const std::string& slow = "delay_exit",
                                  int delay_ms = 300) {
  const std::string calls = "renameat2,rename,renameat,linkat,link,unlinkat,unlink";
  std::vector<std::string> line = {"-f", "-qq", "-o", log, "-e", "trace=" + calls,
                                   "-e", "inject=" + calls + ":" + slow + "=" + std::to_string(delay_ms * 1000)};
#ifdef HALDUP_SANITIZED_PROGRAMS
  // The leak check of a sanitized program cannot run under a tracer: it would
  // end the program with a failure of its own.
  line.insert(line.end(), {"-E", "ASAN_OPTIONS=detect_leaks=0"});
#endif
  line.insert(line.end(), {"--", program});
  line.insert(line.end(), args.begin(), args.end());
  return AsUser(user, "/usr/bin/strace", line);
}

// Whether the strace log `log` comes to show the run entering one of the
// calls `names` ("renameat2(") before `tracer` ends: strace writes a call as
// it enters it, and a slowed one stays there while it waits.
bool Entered(const BackgroundRun& tracer, const std::string& log, std::initializer_list<const char*> names) {
  return tracer.Until([&] {
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return text.find(name) != std::string::npos; });
  });
}

// Whether the strace log `log` shows a slowed call.
bool Slowed(const std::string& log) { return ReadFile(log).find("(DELAYED)") != std::string::npos; }

TEST_F(SharedFolderTest, AFileTheOtherUserPutsUnderTheTargetNameWhileItIsFreeNeverBecomesTheResult) {
  // The target name is free between the passes of A and C (/2) and in B
  // between its delete and its create of the target (/1). The other user puts
  // an empty file of theirs there, mode 0666, in the moment the run's move or
  // delete is slowed: the run refuses it as a denied file operation, and the
  // other's file holds none of the owner's image.
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is missing (tools/install-test-deps.sh installs it)";
  const std::string logs = root_ / "logs";
  ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
  GiveTo(logs, owner_, 0700);
  struct Case {
    Edition edition;
    const char* operation;
    bool target_before;  // B's pass deletes an existing target first
  } cases[] = {{Edition::kA, "/2", false}, {Edition::kB, "/1", true}, {Edition::kC, "/2", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition.program);
    Put(shared_, "in.bmp", MakeBmp(32, 8), owner_);
    if (c.target_before) Put(shared_, "out.bmp", "the owner's older image", owner_);
    const std::string log = logs + "/" + c.edition.program + ".log";
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    BackgroundRun run(kSetpriv, SlowedAs(owner_, log, Own(c.edition), {c.operation, "in.bmp", "out.bmp"}), shared_,
                      err[1], err[1]);
    close(err[1]);
    const std::string target = shared_ + "/out.bmp", temp = shared_ + "/out.tmp";
    // The moment the name is free: the run moved pass 1's target away (A, C)
    // or deleted its old target (B).
    const bool free_now = run.Until([&] {
      return !FileExists(target) && (c.target_before || FileExists(temp));
    });
    ASSERT_TRUE(free_now) << "the target name was never free";
    EXPECT_TRUE(PutAs(other_, target, "", 0666)) << "the other user could not put a file there";
    const int status = run.Wait();
    const std::string shown = ReadAllAndClose(err[0]);
    const ProcessResult r{status, shown, shown};  // both streams, in one pipe
    EXPECT_TRUE(Slowed(log)) << "no call of the run was slowed";
    EXPECT_TRUE(FailedAsAFileOperation(c.edition, r)) << status << " " << shown;
    struct stat st {};
    ASSERT_EQ(lstat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, other_.uid);
    EXPECT_EQ(st.st_size, 0) << "the other user's file holds the run's bytes";
    ExpectProtectedUntouched();
    for (const char* name : {"in.bmp", "out.bmp", "out.tmp"}) unlink((shared_ + "/" + name).c_str());
  }
}

TEST_F(SharedFolderTest, AFileTheOtherUserSlipsUnderTheTempNameIsNeverTheSourceOfEditionAsPass2) {
  // Edition A's run is about to move pass 1's image to the free temp name; in
  // the moment its move is slowed before it starts, the other user puts a
  // picture of theirs under out.tmp, so that the move fails. Pass 2 takes the
  // temp name as empty (the data-error message), the run ends with 255, pass
  // 1's image stays under the target name, and the other's picture is left as
  // it is.
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is missing (tools/install-test-deps.sh installs it)";
  const std::string logs = root_ / "logs";
  ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
  GiveTo(logs, owner_, 0700);
  const std::string source = MakeBmp(32, 8);
  const std::string theirs = MakeBmp(32, 8, [](int x, int y) { return static_cast<uint8_t>(90 + x * y); });
  Put(shared_, "in.bmp", source, owner_);
  const std::string log = logs + "/a.log";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  BackgroundRun run(kSetpriv, SlowedAs(owner_, log, Own(Edition::kA), {"/2", "in.bmp", "out.bmp"}, "delay_enter", 1000),
                    shared_, out[1], out[1]);
  close(out[1]);
  // Pass 1's move of the target to the temp name: the run's first rename (or,
  // without a no-replace rename, its first link).
  ASSERT_TRUE(Entered(run, log, {"renameat2(", " linkat("})) << "the run never came to move pass 1's image";
  const std::string temp = shared_ + "/out.tmp";
  EXPECT_TRUE(PutAs(other_, temp, theirs, 0666)) << "the other user could not put a file there";
  EXPECT_EQ(run.Wait(), 255);
  const std::string shown = ReadAllAndClose(out[0]);
  EXPECT_TRUE(Slowed(log)) << "no call of the run was slowed";
  EXPECT_NE(shown.find(kDataErrorText), std::string::npos) << shown;
  EXPECT_EQ(ReadFile(temp), theirs) << "the other user's picture was touched";
  EXPECT_EQ(ReadFile(shared_ + "/out.bmp"), ResultAlone(Edition::kA, source, "/1")) << "pass 1's image is not in place";
  ExpectProtectedUntouched();
}

// Whether `user` can open `path` for reading, tried in a process of its own.
bool ReadableBy(const TestUser& user, const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) _exit(2);
    _exit(open(path.c_str(), O_RDONLY | O_CLOEXEC) >= 0 ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(SharedFolderTest, TheImageBetweenPassesAndTheResultAreNoMoreOpenThanTheTarget) {
  // Runs of two passes under umask 002 in the shared folder, each move and
  // delete slowed: the other user, a member of the folder's group, cannot
  // read the image that waits under the temp name (also where the temp name
  // lies outside the target's folder: me.d/out.bmp has me.tmp), and a 0600
  // target comes out 0600.
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is missing (tools/install-test-deps.sh installs it)";
  const std::string logs = root_ / "logs";
  ASSERT_EQ(mkdir(logs.c_str(), 0700), 0);
  GiveTo(logs, owner_, 0700);
  const std::string folder = shared_ + "/me.d";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  GiveTo(folder, owner_, 02775);
  Put(shared_, "in.bmp", MakeBmp(32, 8), owner_);
  struct Names {
    const char* target;
    const char* temp;
  } names[] = {{"out.bmp", "out.tmp"}, {"me.d/out.bmp", "me.tmp"}};
  for (Edition edition : kEditions) {
    for (const Names& n : names) {
      for (const bool target_before : {true, false}) {
        SCOPED_TRACE(std::string(edition.program) + " " + n.target + (target_before ? ", a 0600 target" : ""));
        const std::string target = shared_ + "/" + n.target, temp = shared_ + "/" + n.temp;
        if (target_before) {
          WriteFile(target, "the owner's private older image");
          GiveTo(target, owner_, 0600);
        }
        const std::string log = logs + "/run.log";
        BackgroundRun run(kSetpriv,
                          SlowedAs(owner_, log, root_.Program("limited_exec"),
                                   {"umask=002", "--", Own(edition), "/2", "in.bmp", n.target}, "delay_exit", 100),
                          shared_);
        int looks = 0;
        run.Until([&] {
          struct stat st {};
          if (lstat(temp.c_str(), &st) != 0 || st.st_size == 0) return false;
          ++looks;
          EXPECT_FALSE(ReadableBy(other_, temp)) << "the other user may read the image between passes";
          return true;
        });
        EXPECT_EQ(run.Wait(), 0);
        EXPECT_TRUE(Slowed(log));
        EXPECT_GT(looks, 0) << "the image between passes was never seen";
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        if (target_before) {
          EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        EXPECT_EQ(st.st_mode & 0002, 0u);
        EXPECT_EQ(ParseBmp(ReadFile(target)).width, 8);
        unlink(target.c_str());
        unlink(log.c_str());
      }
    }
  }
}

TEST_F(SharedFolderTest, TheSourcesFolderReplacedWhileTheRunWaitsForItsTurnIsNotRead) {
  // The run is to read batch/in.bmp; while it waits for its turn (the other
  // user holds the shared folder's lock), the other user moves batch away and
  // puts a link to the owner's private folder in its place, where a private
  // image of the owner's bears the same name. The run reads the image it was
  // given, and the private one is in no result.
  const std::string batch = shared_ + "/batch";
  ASSERT_EQ(mkdir(batch.c_str(), 0700), 0);
  GiveTo(batch, owner_, 02775);
  const std::string given = MakeBmp(32, 8);
  const std::string secret = MakeBmp(32, 8, [](int x, int y) { return static_cast<uint8_t>(200 + x - y); });
  Put(batch, "in.bmp", given, owner_);
  WriteFile(private_ + "/in.bmp", secret);
  GiveTo(private_ + "/in.bmp", owner_, 0600);
  for (Edition edition : kEditions) {
    SCOPED_TRACE(edition.program);
    {
      FolderLockHolder turn(shared_);
      BackgroundRun run(kSetpriv, AsUser(owner_, Own(edition), {"*1", "batch/in.bmp", "out.bmp"}), shared_);
      ASSERT_TRUE(run.ComesToWaitIn(SYS_flock)) << "the run did not wait for its turn";
      ASSERT_EQ(RunProcess(kSetpriv, AsUser(other_, "/bin/mv", {"batch", "batch.old"}), shared_).exit_status, 0);
      ASSERT_EQ(RunProcess(kSetpriv, AsUser(other_, "/bin/ln", {"-s", private_, "batch"}), shared_).exit_status, 0);
      turn.Release();
      EXPECT_EQ(Started(run.Wait(), "the owner's run"), 0);
    }
    EXPECT_EQ(ReadFile(shared_ + "/out.bmp"), ResultAlone(edition, given, "*1"));
    unlink((shared_ + "/out.bmp").c_str());
    unlink(batch.c_str());
    ASSERT_EQ(rename((shared_ + "/batch.old").c_str(), batch.c_str()), 0);
  }
  EXPECT_EQ(ReadFile(private_ + "/in.bmp"), secret);
}

TEST_F(SharedFolderTest, AFolderThatAppearsWhereTheTargetsFolderWasMissingIsNeverWrittenIn) {
  // haldup /1 in.bmp sub/out.bmp with no sub: the run holds and locks the
  // nearest folder that exists (here the shared folder: it waits while that
  // is held), and a sub that the other user makes meanwhile, a link to the
  // owner's private folder or a folder of the other's, is a denied operation;
  // nothing of the run goes there. With sub still missing, the run fails as a
  // missing path does.
  Put(shared_, "in.bmp", MakeBmp(32, 8), owner_);
  const std::string others = root_ / "others";
  ASSERT_EQ(mkdir(others.c_str(), 0755), 0);
  GiveTo(others, other_, 0777);
  struct Make {
    const char* what;
    std::vector<std::string> command;
  } makes[] = {{"a link to the owner's private folder", {"/bin/ln", "-s", private_, "sub"}},
               {"a link to a folder of the other user's", {"/bin/ln", "-s", others, "sub"}},
               {"a folder of the other user's", {"/bin/mkdir", "-m", "0777", "sub"}}};
  struct Case {
    Edition edition;
    int status;
    const char* shown;  // a part of standard error (edition B reports on standard output)
    const char* missing_shown;
    int missing_status;
  } cases[] = {
      {Edition::kA, 255, "", "", 255},
      {Edition::kB, 5, "Runtime error 005", "Runtime error 003", 3},
      {Edition::kC, 0, "Error 75 ", "Error 76 ", 0},
  };
  for (const Case& c : cases) {
    for (const Make& m : makes) {
      SCOPED_TRACE(std::string(c.edition.program) + ", " + m.what);
      int err[2];
      ASSERT_EQ(pipe(err), 0);
      {
        FolderLockHolder turn(shared_);
        BackgroundRun run(kSetpriv, AsUser(owner_, Own(c.edition), {"/1", "in.bmp", "sub/out.bmp"}), shared_,
                          err[1], err[1]);
        close(err[1]);
        ASSERT_TRUE(run.ComesToWaitIn(SYS_flock)) << "the run did not wait for the nearest folder's turn";
        ProcessResult made = RunProcess(kSetpriv, AsUser(other_, m.command[0], {m.command.begin() + 1, m.command.end()}),
                                        shared_);
        ASSERT_EQ(made.exit_status, 0) << made.err;
        turn.Release();
        EXPECT_EQ(run.Wait(), c.status);
      }
      const std::string shown = ReadAllAndClose(err[0]);
      EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
      EXPECT_EQ(NamesIn(private_), (std::set<std::string>{"notes"}));
      EXPECT_EQ(NamesIn(others), std::set<std::string>{});
      ExpectProtectedUntouched();
      const std::string sub = shared_ + "/sub";
      if (IsSymlink(sub)) {
        unlink(sub.c_str());
      } else {
        std::error_code ignored;
        std::filesystem::remove_all(sub, ignored);
      }
    }
    // sub never made: a missing path, as alone.
    ProcessResult alone = RunAs(owner_, Own(c.edition), {"/1", "in.bmp", "sub/out.bmp"}, shared_);
    EXPECT_EQ(alone.exit_status, c.missing_status);
    EXPECT_NE((alone.out + alone.err).find(c.missing_shown), std::string::npos) << alone.out << alone.err;
  }
}

TEST_F(SharedFolderTest, ALinkAnotherUserPlantedInAStickyFolderForEveryoneIsNotFollowed) {
  // In a sticky folder that every user may write (as /tmp is), the other user
  // puts links where the owner is about to name a target: to the owner's
  // notes and to a missing file in the owner's private folder. The run does
  // not follow them, as the system does not for such links: a failed open.
  const std::string sticky = root_ / "sticky";
  ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
  ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
  Put(sticky, "in.bmp", MakeBmp(32, 8), owner_);
  const std::string missing = private_ + "/new.bmp";
  struct Case {
    Edition edition;
    int status;
    const char* shown;
  } cases[] = {{Edition::kA, 255, ""}, {Edition::kB, 5, "Runtime error 005"}, {Edition::kC, 0, "Error 75 "}};
  for (const Case& c : cases) {
    for (const std::string& to : {protected_file_, missing}) {
      SCOPED_TRACE(std::string(c.edition.program) + " -> " + to);
      ASSERT_EQ(RunProcess(kSetpriv, AsUser(other_, "/bin/ln", {"-s", to, "out.bmp"}), sticky).exit_status, 0);
      ProcessResult r = RunAs(owner_, Own(c.edition), {"/1", "in.bmp", "out.bmp"}, sticky);
      EXPECT_EQ(r.exit_status, c.status) << r.out << r.err;
      EXPECT_NE((r.out + r.err).find(c.shown), std::string::npos) << r.out << r.err;
      ExpectProtectedUntouched();
      EXPECT_FALSE(FileExists(missing)) << "a file was made through the link";
      EXPECT_TRUE(IsSymlink(sticky + "/out.bmp"));
      unlink((sticky + "/out.bmp").c_str());
      unlink((sticky + "/out.tmp").c_str());
    }
  }
  // The owner's own link there is followed as ever.
  ASSERT_EQ(RunProcess(kSetpriv, AsUser(owner_, "/bin/ln", {"-s", "mine.bmp", "out.bmp"}), sticky).exit_status, 0);
  EXPECT_EQ(RunAs(owner_, Own(Edition::kA), {"/1", "in.bmp", "out.bmp"}, sticky).exit_status, 0);
  EXPECT_EQ(ReadFile(sticky + "/mine.bmp"), ResultAlone(Edition::kA, MakeBmp(32, 8), "/1"));
}

TEST(OneTarget, RunsWhoseTargetsAreOneFileUnderOtherNamesTakeTurns) {
  // The turn of a run on s.bmp (temp name s.tmp) is held; a run on the same
  // file under another name, whose temp name differs, waits for it and then
  // leaves its own image.
  struct Case {
    const char* what;
    const char* target;
    std::function<void(const TempDir&)> make;
  } cases[] = {
      {"another spelling (temp name .tmp)", "./s.bmp", [](const TempDir&) {}},
      {"another path to the folder", "sub/../s.bmp", [](const TempDir& d) { ASSERT_EQ(mkdir((d / "sub").c_str(), 0755), 0); }},
      {"a symbolic link", "l.bmp", [](const TempDir& d) { ASSERT_EQ(symlink("s.bmp", (d / "l.bmp").c_str()), 0); }},
      {"a hard link", "h.bmp", [](const TempDir& d) { ASSERT_EQ(link((d / "s.bmp").c_str(), (d / "h.bmp").c_str()), 0); }},
  };
  const std::string source = MakeBmp(32, 8);
  for (Edition edition : kEditions) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(edition.program) + ", " + c.what);
      TempDir dir;
      WriteFile(dir / "x.bmp", source);
      WriteFile(dir / "s.bmp", "an older image");
      c.make(dir);
      const pid_t holder = HoldTurn(dir / "s.bmp", dir / "s.tmp");
      ASSERT_GT(holder, 0);
      BackgroundRun run(Program(edition), {"/1", "x.bmp", c.target}, dir.path());
      EXPECT_TRUE(run.ComesToWaitIn(SYS_flock)) << "the run did not wait for the other name's turn";
      EXPECT_EQ(ReadFile(dir / "s.bmp"), "an older image");
      EndHolder(holder);
      EXPECT_EQ(run.Wait(), 0);
      // Under the name the run was given (edition B's pass deletes and makes
      // its target anew, which parts a hard link from its other name).
      EXPECT_EQ(ReadFile(dir / c.target), ResultAlone(edition, source, "/1"));
    }
  }
}

TEST(OneTarget, TwoRunsAtOnceOnOneTargetUnderTwoSpellingsLeaveOneRunsImage) {
  // haldup /1 y.bmp s.bmp and haldup /1 x.bmp ./s.bmp at once: both end with
  // status 0, and s.bmp holds the image of one of them.
  constexpr int kRounds = 10;
  const std::string x = MakeBmp(32, 8);
  const std::string y = MakeBmp(32, 8, [](int px, int py) { return static_cast<uint8_t>(px * 11 + py * 5 + 3); });
  for (Edition edition : kEditions) {
    const std::set<std::string> images = {ResultAlone(edition, x, "/1"), ResultAlone(edition, y, "/1")};
    for (int round = 0; round < kRounds && !::testing::Test::HasFailure(); ++round) {
      SCOPED_TRACE(std::string(edition.program) + ", round " + std::to_string(round));
      TempDir dir;
      WriteFile(dir / "x.bmp", x);
      WriteFile(dir / "y.bmp", y);
      ProcessResult first, second;
      std::thread a([&] { first = RunProcess(Program(edition), {"/1", "y.bmp", "s.bmp"}, dir.path()); });
      std::thread b([&] { second = RunProcess(Program(edition), {"/1", "x.bmp", "./s.bmp"}, dir.path()); });
      a.join();
      b.join();
      EXPECT_TRUE(Succeeded(edition, first)) << first.out << first.err;
      EXPECT_TRUE(Succeeded(edition, second)) << second.out << second.err;
      EXPECT_EQ(images.count(ReadFile(dir / "s.bmp")), 1u) << "s.bmp holds neither run's image";
      EXPECT_EQ(Listing(dir), (std::set<std::string>{"s.bmp", "x.bmp", "y.bmp"}));
    }
  }
}

}  // namespace
}  // namespace haldup::testing
