// The lock place of the POSIX host's run lock, for a folder of another user's
// that only that user may write: root's run takes its turn in that user's
// place, which it makes and gives to the user. Each case is for a user of its
// own (a user's place is opened once per process) that the password database
// does not know, and finds the places of that user as the case leaves them:
// free, taken by someone else, of the wrong mode, or out of reach by a
// failing call. Run as root (the shared-folder suite's way).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host/posix_files.h"
#include "host/posix_system_calls.h"
#include "tests/host/system_call_faults.h"
#include "tests/support/process.h"

namespace haldup::host::posix {
namespace {

using testing::ReplacedCall;
using testing::StrikeEntry;
using testing::Striker;
using testing::StruckCall;

// The users of these cases: unknown to the system, and far from real ones.
constexpr uid_t kFirstUser = 3917000;

std::string TmpPlace(uid_t user, int n) {
  std::string place = "/tmp/haldup-";
  place += std::to_string(user);
  if (n > 0) {
    place += '-';
    place += std::to_string(n);
  }
  return place;
}

std::string RunPlace(uid_t user) { return "/run/user/" + std::to_string(user); }

void RemovePlaces(uid_t user) {
  std::error_code ignored;
  for (int n = 0; n < 4; ++n) std::filesystem::remove_all(TmpPlace(user, n), ignored);
  std::filesystem::remove_all(RunPlace(user), ignored);
}

void MakeFolder(const std::string& path, uid_t owner, mode_t mode) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
  ASSERT_EQ(::chown(path.c_str(), owner, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

void MakeFile(const std::string& path) { std::ofstream(path) << "taken"; }

// Whether `path` is a folder of `owner`'s with exactly `mode`.
bool FolderOf(const std::string& path, uid_t owner, mode_t mode) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner && (st.st_mode & 07777) == mode;
}

// The home folder that the password database gives the case's user.
std::string home_folder;

int HomeEntry(uid_t user, struct passwd* entry, char* buffer, size_t size, struct passwd** found) {
  std::memset(entry, 0, sizeof *entry);
  std::strncpy(buffer, home_folder.c_str(), size - 1);
  entry->pw_uid = user;
  entry->pw_dir = buffer;
  *found = entry;
  return 0;
}

int NoEntry(uid_t, struct passwd*, char*, size_t, struct passwd** found) {
  *found = nullptr;
  return 0;
}

int NoHomeInTheEntry(uid_t user, struct passwd* entry, char*, size_t, struct passwd** found) {
  std::memset(entry, 0, sizeof *entry);
  entry->pw_uid = user;
  *found = entry;
  return 0;
}

struct PlaceCase {
  const char* what;
  void (*prepare)(uid_t user, const std::string& home);  // may be null
  Striker strike;                                         // may be null
  int error, first, count;
  Failure kind;
  const char* place;  // where the lock files then live: "run", "tmp", "tmp-1", "home", or none
  bool needs_run_user = false;  // the case is about the run-time directory
};

const PlaceCase kPlaceCases[] = {
    {"a free name under /tmp", nullptr, nullptr, 0, 0, 0, Failure::kNone, "tmp"},
    {"/tmp's name taken by a file: the next name", [](uid_t u, const std::string&) { MakeFile(TmpPlace(u, 0)); },
     nullptr, 0, 0, 0, Failure::kNone, "tmp-1"},
    {"/tmp's name a folder of another user's",
     [](uid_t u, const std::string&) { MakeFolder(TmpPlace(u, 0), u + 1, 0700); }, nullptr, 0, 0, 0,
     Failure::kNone, "tmp-1"},
    {"/tmp's name a folder of the user's that lets others in",
     [](uid_t u, const std::string&) { MakeFolder(TmpPlace(u, 0), u, 0750); }, nullptr, 0, 0, 0, Failure::kNone,
     "tmp-1"},
    {"/tmp's name a folder of the user's without the owner's rights: given back",
     [](uid_t u, const std::string&) { MakeFolder(TmpPlace(u, 0), u, 0500); }, nullptr, 0, 0, 0, Failure::kNone,
     "tmp"},
    {"... and the rights cannot be given back", [](uid_t u, const std::string&) { MakeFolder(TmpPlace(u, 0), u, 0500); },
     StrikeEntry<&SystemCalls::chmod>, EPERM, 1, 1, Failure::kNone, "tmp-1"},
    {"the folder made cannot be given to the user", nullptr, StrikeEntry<&SystemCalls::lchown>, EPERM, 1, 1,
     Failure::kNone, "tmp-1"},
    {"the folder cannot be opened", nullptr, StrikeEntry<&SystemCalls::openat>, EACCES, 2, 1, Failure::kNone, "tmp-1"},
    {"the folder opened cannot be looked at", nullptr, StrikeEntry<&SystemCalls::fstat>, EIO, 2, 1, Failure::kNone,
     "tmp-1"},
    {"the run-time directory", [](uid_t u, const std::string&) { MakeFolder(RunPlace(u), u, 0700); }, nullptr, 0, 0,
     0, Failure::kNone, "run", true},
    {"a run-time directory that others may write",
     [](uid_t u, const std::string&) { MakeFolder(RunPlace(u), u, 0777); }, nullptr, 0, 0, 0, Failure::kNone, "tmp",
     true},
    {"a run-time directory whose folder cannot be made",
     [](uid_t u, const std::string&) { MakeFolder(RunPlace(u), u, 0700); }, StrikeEntry<&SystemCalls::mkdir>, EACCES,
     1, 1, Failure::kNone, "tmp", true},
    {"every /tmp name taken: the home folder",
     [](uid_t u, const std::string&) {
       for (int n = 0; n < 4; ++n) MakeFile(TmpPlace(u, n));
     },
     nullptr, 0, 0, 0, Failure::kNone, "home"},
    {"no folder can be made anywhere: refused", nullptr, StrikeEntry<&SystemCalls::mkdir>, EACCES, 1, 0,
     Failure::kAccessDenied, nullptr},
    {"no name under /tmp can be looked at: refused", nullptr, StrikeEntry<&SystemCalls::lstat>, EIO, 1, 0,
     Failure::kAccessDenied, nullptr},
    {"the password database fails: refused",
     [](uid_t u, const std::string&) {
       for (int n = 0; n < 4; ++n) MakeFile(TmpPlace(u, n));
     },
     StrikeEntry<&SystemCalls::getpwuid_r>, ERANGE, 1, 1, Failure::kAccessDenied, nullptr},
    {"a home folder that others may write: refused",
     [](uid_t u, const std::string& home) {
       for (int n = 0; n < 4; ++n) MakeFile(TmpPlace(u, n));
       ::chmod(home.c_str(), 0777);
     },
     nullptr, 0, 0, 0, Failure::kAccessDenied, nullptr},
};

// The places under /tmp are the machine's: another test program that makes
// them at the same moment (the same cases of another build, run side by side)
// takes turns with these cases on one lock of the machine's, as the
// shared-folder tests do.
class PosixLockPlace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a lock place of another user is made as root";
    one_at_a_time_ = ::open("/tmp/haldup-lock-place-test.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(one_at_a_time_, 0);
    ASSERT_EQ(::flock(one_at_a_time_, LOCK_EX), 0);
  }
  void TearDown() override {
    if (one_at_a_time_ >= 0) ::close(one_at_a_time_);
  }

 private:
  int one_at_a_time_ = -1;
};

TEST_F(PosixLockPlace, WhereAUsersRunsMeet) {
  uid_t user = kFirstUser;
  for (const PlaceCase& c : kPlaceCases) {
    SCOPED_TRACE(c.what);
    ++user;
    char run_user[kRuntimeDirectoryRoom];
    if (c.needs_run_user && UserRuntimeDirectory(user, run_user).empty()) continue;  // a host without one
    RemovePlaces(user);
    haldup::testing::TempDir dir;  // the user's folder, which only the user may write
    ASSERT_EQ(::chown(dir.path().c_str(), user, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    haldup::testing::TempDir home;
    ASSERT_EQ(::chown(home.path().c_str(), user, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(home.path().c_str(), 0755), 0);
    home_folder = home.path();
    if (c.prepare != nullptr) c.prepare(user, home.path());
    PosixFiles files;
    ReplacedCall database(&SystemCalls::getpwuid_r, HomeEntry);
    {
      std::optional<StruckCall> struck;
      if (c.strike != nullptr) struck.emplace(c.strike, c.error, c.first, c.count);
      StruckCall::Arm();
      const Result held = files.LockName(dir / "t");
      EXPECT_EQ(held.error, c.kind);
      if (struck) {
        EXPECT_GT(struck->fired(), 0);
      }
      if (held.ok()) {
        EXPECT_TRUE(files.Unlock(held.count).ok());
      }
    }
    if (c.place != nullptr) {
      const std::string place = std::string(c.place) == "run"     ? RunPlace(user) + "/haldup"
                                : std::string(c.place) == "tmp"   ? TmpPlace(user, 0)
                                : std::string(c.place) == "tmp-1" ? TmpPlace(user, 1)
                                                                  : home.path() + "/.haldup-locks";
      EXPECT_TRUE(FolderOf(place, user, 0700)) << place;
    }
    RemovePlaces(user);
  }
}

TEST_F(PosixLockPlace, AUserUnknownToThePasswordDatabaseHasNoHomePlace) {
  uid_t user = kFirstUser + 100;
  using Entry = int (*)(uid_t, struct passwd*, char*, size_t, struct passwd**);
  const struct {
    const char* what;
    Entry entry;
  } kEntries[] = {{"no entry", NoEntry}, {"a home that is no path", HomeEntry}, {"no home", NoHomeInTheEntry}};
  for (const auto& [what, entry] : kEntries) {
    SCOPED_TRACE(what);
    ++user;
    RemovePlaces(user);
    for (int n = 0; n < 4; ++n) MakeFile(TmpPlace(user, n));
    haldup::testing::TempDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), user, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    home_folder = "relative/home";
    ReplacedCall database(&SystemCalls::getpwuid_r, entry);
    PosixFiles files;
    EXPECT_EQ(files.LockName(dir / "t").error, Failure::kAccessDenied);
    RemovePlaces(user);
  }
}

// The slot files of a place: one that a killed run left is taken again and
// given to the place's user; one of someone else's, or one that cannot be
// given to the user, refuses the run.
TEST_F(PosixLockPlace, TheSlotFilesOfAPlace) {
  const struct {
    const char* what;
    uid_t slot_owner;  // 0: root's, as root's run made it; else the place user + this
    Striker strike;
    Failure kind;
    void (*change)(const std::string& slot) = nullptr;  // then made to the slot file
  } kCases[] = {
      {"a slot file of root's, given to the user", 0, nullptr, Failure::kNone},
      {"a slot file of root's that cannot be given", 0, StrikeEntry<&SystemCalls::fchown>, Failure::kAccessDenied},
      {"a slot file of a third user's", 1, nullptr, Failure::kAccessDenied},
      {"a slot file of root's with another name", 0, nullptr, Failure::kAccessDenied,
       [](const std::string& slot) { ASSERT_EQ(::link(slot.c_str(), (slot + ".other").c_str()), 0); }},
      {"a FIFO under the slot's name", 0, nullptr, Failure::kAccessDenied,
       [](const std::string& slot) {
         ASSERT_EQ(::unlink(slot.c_str()), 0);
         ASSERT_EQ(::mkfifo(slot.c_str(), 0600), 0);
       }},
  };
  uid_t user = kFirstUser + 200;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ++user;
    RemovePlaces(user);
    haldup::testing::TempDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), user, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    PosixFiles files;
    // A run killed while it held the name leaves its slot file, the user's.
    const pid_t child = ::fork();
    if (child == 0) {
      files.LockName(dir / "t");
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (const auto& entry : std::filesystem::directory_iterator(TmpPlace(user, 0))) {
      ASSERT_EQ(::chown(entry.path().c_str(), c.slot_owner == 0 ? 0 : user + c.slot_owner, static_cast<gid_t>(-1)),
                0);
      if (c.change != nullptr) c.change(entry.path());
    }
    std::optional<StruckCall> struck;
    if (c.strike != nullptr) struck.emplace(c.strike, EPERM, 1, 0);
    StruckCall::Arm();
    const Result held = files.LockName(dir / "t");
    EXPECT_EQ(held.error, c.kind);
    if (held.ok()) {
      EXPECT_TRUE(files.Unlock(held.count).ok());
    }
    RemovePlaces(user);
  }
}

// Names in the folders of two users: a slot in each user's place.
TEST_F(PosixLockPlace, NamesInTheFoldersOfTwoUsers) {
  const uid_t user = kFirstUser + 300;
  RemovePlaces(user);
  haldup::testing::TempDir theirs, mine;
  ASSERT_EQ(::chown(theirs.path().c_str(), user, static_cast<gid_t>(-1)), 0);
  ASSERT_EQ(::chmod(theirs.path().c_str(), 0755), 0);
  PosixFiles files;
  const Result held = files.LockRun(std::string(), theirs / "t", mine / "tmp");
  ASSERT_TRUE(held.ok());
  EXPECT_TRUE(FolderOf(TmpPlace(user, 0), user, 0700));
  EXPECT_TRUE(files.Unlock(held.count).ok());
  RemovePlaces(user);
}

// The place's folder, opened, is not the one that was looked at (another
// folder, or another user's by then): the next name serves.
TEST_F(PosixLockPlace, APlaceExchangedBetweenTheLookAndTheOpen) {
  uid_t user = kFirstUser + 400;
  for (void (*how)(struct stat*) : {testing::AnotherInode, testing::AnotherDevice, testing::AnotherOwner}) {
    ++user;
    RemovePlaces(user);
    haldup::testing::TempDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), user, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    PosixFiles files;
    testing::LieAt(2, how);  // the first looks at the run's folder
    {
      ReplacedCall lying(&SystemCalls::fstat, testing::LyingFstat);
      StruckCall::Arm();
      const Result held = files.LockName(dir / "t");
      ASSERT_TRUE(held.ok());
      EXPECT_TRUE(files.Unlock(held.count).ok());
    }
    EXPECT_TRUE(FolderOf(TmpPlace(user, 1), user, 0700));
    RemovePlaces(user);
  }
}

// A user's own run (not root's) makes its place itself, and keeps it. (The
// child takes the user's identity as its effective one alone, and root's
// back before it ends, so that it can still write what the build records of
// a run.)
TEST_F(PosixLockPlace, AUsersOwnRunMakesItsPlace) {
  const uid_t user = kFirstUser + 500;
  RemovePlaces(user);
  haldup::testing::TempDir dir;
  ASSERT_EQ(::chown(dir.path().c_str(), user, user), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  haldup::testing::TempDir roots;  // root's, which the user may read but not write
  ASSERT_EQ(::chmod(roots.path().c_str(), 0755), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setegid(user) != 0 || ::seteuid(user) != 0) std::exit(2);
    PosixFiles files;
    const Result held = files.LockName(dir / "t");
    bool ok = held.ok() && files.Unlock(held.count).ok();
    // A folder of another user's: its own lock, not a slot of that user's.
    const Result in_roots = files.LockName(roots / "t");
    ok = ok && in_roots.ok() && files.Unlock(in_roots.count).ok();
    if (::seteuid(0) != 0 || ::setegid(0) != 0) std::exit(3);
    std::exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(FolderOf(TmpPlace(user, 0), user, 0700));
  RemovePlaces(user);
}

}  // namespace
}  // namespace haldup::host::posix
