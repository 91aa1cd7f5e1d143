// The POSIX host under failing system calls: each entry of its table of calls
// (host/posix_system_calls.h) is replaced in turn by one that fails with each
// errno the host tells apart, and the host's call must yield the failure kind,
// or take the way, that the host promises for it. The kinds come from a table
// of this test's own, so that a changed mapping of one errno fails here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/posix_files.h"
#include "host/posix_system_calls.h"
#include "tests/host/system_call_faults.h"
#include "tests/support/process.h"
#include "tests/support/resolved_name.h"

namespace haldup::host::posix {
namespace {

using testing::AnotherDevice;
using testing::AnotherInode;
using testing::LieAt;
using testing::ReplacedCall;
using haldup::testing::ResolveInto;
using testing::replaced_before;
using testing::StrikeEntry;
using testing::Striker;
using testing::StruckCall;

// Every errno the host's table names, with the kind it must give; EIO stands
// for all the others.
constexpr struct {
  int error;
  Failure kind;
} kKinds[] = {
    {ENOENT, Failure::kNotFound},        {ENOTDIR, Failure::kNoFolder},
    {ENAMETOOLONG, Failure::kNameTooLong}, {ELOOP, Failure::kLinkLoop},
    {EMFILE, Failure::kTooManyOpen},     {ENFILE, Failure::kTooManyOpen},
    {EACCES, Failure::kAccessDenied},    {EPERM, Failure::kAccessDenied},
    {ETXTBSY, Failure::kAccessDenied},   {ENOTEMPTY, Failure::kAccessDenied},
    {EISDIR, Failure::kIsFolder},        {EEXIST, Failure::kExists},
    {ENOSPC, Failure::kDiskFull},        {EFBIG, Failure::kTooLarge},
    {EBADF, Failure::kBadHandle},        {EINVAL, Failure::kInvalid},
    {ENOMEM, Failure::kNoMemory},        {EXDEV, Failure::kNotSameDevice},
    {EROFS, Failure::kWriteProtected},   {ENXIO, Failure::kNotReady},
    {ENODEV, Failure::kNotReady},
#ifdef ENOMEDIUM
    {ENOMEDIUM, Failure::kNotReady},
#endif
    {EOPNOTSUPP, Failure::kNotSupported}, {EINTR, Failure::kInterrupted},
    {EIO, Failure::kDeviceFailure},
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void MakeLink(const std::string& target, const std::string& link) {
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// A folder with the file `a` (8 bytes) and a fresh host.
struct Scene {
  haldup::testing::TempDir dir;
  PosixFiles files;
  std::string a = dir / "a";
  Scene() { WriteAll(a, "abcdefgh"); }
  // Every run a case left holding its names lets go: a turn held on would
  // keep other runs on the same slot waiting (this process's own included).
  ~Scene() {
    for (int64_t held = 1; held <= kMostHolds; ++held) files.Unlock(held);
  }
  static constexpr int64_t kMostHolds = 16;
  // `a` opened before the strike is armed.
  int OpenA() { return static_cast<int>(files.Open(a, OpenOf::kAnyFile).count); }
};

using Act = Result (*)(Scene&);

// --- Every plain call: each errno surfaces as its kind.

// A call of the host whose failing entry reports the errno as it is, with
// the errnos that the call treats otherwise (their own cases below).
struct PlainCall {
  const char* entry;
  Striker strike;
  bool (*built)();
  Act act;
  std::vector<int> own_ways;
};

bool Always() { return true; }

const PlainCall kPlainCalls[] = {
    {"openat (Open)", StrikeEntry<&SystemCalls::openat>, Always,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.Open(s.a, OpenOf::kAnyFile);
     },
     {ELOOP}},
    {"openat (Create)", StrikeEntry<&SystemCalls::openat>, Always,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.Create(s.dir / "new", NewFile::kNormal);
     },
     {ELOOP, EEXIST}},
    {"read", StrikeEntry<&SystemCalls::read>, Always,
     [](Scene& s) {
       const int fd = s.OpenA();
       char buffer[8];
       StruckCall::Arm();
       return s.files.Read(fd, buffer, sizeof buffer);
     },
     {EINTR}},
    {"write", StrikeEntry<&SystemCalls::write>, Always,
     [](Scene& s) {
       const int fd = s.OpenA();
       StruckCall::Arm();
       return s.files.Write(fd, "xy", 2);
     },
     {EINTR, ENOSPC, EFBIG}},
    {"lseek", StrikeEntry<&SystemCalls::lseek>, Always,
     [](Scene& s) {
       const int fd = s.OpenA();
       StruckCall::Arm();
       return s.files.Seek(fd, 3);
     },
     {}},
    {"fstat (Size)", StrikeEntry<&SystemCalls::fstat>, Always,
     [](Scene& s) {
       const int fd = s.OpenA();
       StruckCall::Arm();
       return s.files.Size(fd);
     },
     {}},
    {"fstat (Open)", StrikeEntry<&SystemCalls::fstat>, Always,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.Open(s.a, OpenOf::kAnyFile);
     },
     {}},
    {"close", StrikeEntry<&SystemCalls::close>, Always,
     [](Scene& s) {
       const int fd = s.OpenA();
       StruckCall::Arm();
       return s.files.Close(fd);
     },
     {EINTR}},
    {"ftruncate (Truncate)", StrikeEntry<&SystemCalls::ftruncate>, Always,
     [](Scene& s) {
       const int fd = s.OpenA();
       StruckCall::Arm();
       return s.files.Truncate(fd, 2);
     },
     {}},
    {"ftruncate (Create)", StrikeEntry<&SystemCalls::ftruncate>, Always,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.Create(s.a, NewFile::kNormal);
     },
     {}},
    {"unlinkat", StrikeEntry<&SystemCalls::unlinkat>, Always,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.Remove(s.a);
     },
     {}},
    {"fstatat (Stat)", StrikeEntry<&SystemCalls::fstatat>, Always,
     [](Scene& s) {
       FileInfo info;
       StruckCall::Arm();
       return s.files.Stat(s.a, &info);
     },
     {ENOENT}},
    {"fstatat (RenameNoReplace)", StrikeEntry<&SystemCalls::fstatat>, Always,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.RenameNoReplace(s.a, s.dir / "b");
     },
     {}},
    {"renameat2", StrikeEntry<&SystemCalls::renameat2>, [] { return Sys().renameat2 != nullptr; },
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.RenameNoReplace(s.a, s.dir / "b");
     },
     {EINVAL}},
    {"fallocate", StrikeEntry<&SystemCalls::fallocate>, [] { return Sys().fallocate != nullptr; },
     [](Scene& s) {
       const int fd = s.OpenA();
       StruckCall::Arm();
       return s.files.Reserve(fd, 0, 4096);
     },
     {}},
    {"lstat (ResolveLink)", StrikeEntry<&SystemCalls::lstat>, Always,
     [](Scene& s) {
       std::string file;
       StruckCall::Arm();
       return ResolveInto(s.files, s.a, &file);
     },
     {ENOENT}},
    {"readlink", StrikeEntry<&SystemCalls::readlink>, Always,
     [](Scene& s) {
       MakeLink("a", s.dir / "link");
       std::string file;
       StruckCall::Arm();
       return ResolveInto(s.files, s.dir / "link", &file);
     },
     {}},
};

TEST(PosixSystemCalls, EachErrnoOfEachCallIsItsKind) {
  for (const PlainCall& call : kPlainCalls) {
    if (!call.built()) continue;
    for (const auto& [error, kind] : kKinds) {
      if (std::find(call.own_ways.begin(), call.own_ways.end(), error) != call.own_ways.end()) continue;
      SCOPED_TRACE(std::string(call.entry) + " errno " + std::to_string(error));
      Scene scene;
      StruckCall struck(call.strike, error, 1, 0);
      const Result result = call.act(scene);
      EXPECT_GT(struck.fired(), 0);
      EXPECT_EQ(result.error, kind);
    }
  }
}

// --- The errnos that a call takes its own way with, and the calls whose
// failure the host answers in its own terms.

constexpr int64_t kAnyCount = INT64_MIN;

struct OwnWay {
  const char* what;
  Striker strike;
  int error;
  int first;
  int count;  // 0: every call from `first` on
  Act act;
  int64_t count_then;  // kAnyCount: a descriptor or handle (not -1)
  Failure kind;
};

// The run's names in a folder that only its owner (root here) may write:
// locked by a slot of the owner's lock place. The place is opened once per
// process; Warm opens it before a strike is armed, so that the calls counted
// are the run's own.
Result LockInOwnersFolder(Scene& s) {
  s.files.Unlock(s.files.LockRun(s.a, s.dir / "t", s.dir / "tmp").count);
  StruckCall::Arm();
  return s.files.LockRun(s.a, s.dir / "t", s.dir / "tmp");
}

// The same after a run that was killed holding them: its slot files stay.
Result LockAfterAKilledRun(Scene& s) {
  s.files.Unlock(s.files.LockRun(s.a, s.dir / "t", s.dir / "tmp").count);
  const pid_t child = ::fork();
  if (child == 0) {
    s.files.LockRun(s.a, s.dir / "t", s.dir / "tmp");
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  StruckCall::Arm();
  return s.files.LockRun(s.a, s.dir / "t", s.dir / "tmp");
}

// How often a new host opens /dev/null for a standard stream.
Result OpensOfDevNull(Scene&) {
  static int opens = 0;
  opens = 0;
  ReplacedCall counted(&SystemCalls::open, [](const char* path, int flags) {
    if (std::string(path) == "/dev/null") ++opens;
    return replaced_before.open(path, flags);
  });
  StruckCall::Arm();
  PosixFiles files;
  return Result{opens};
}

// The same in a folder that everyone may write: locked as a whole.
Result LockInSharedFolder(Scene& s) {
  ::chmod(s.dir.path().c_str(), 0777);
  StruckCall::Arm();
  return s.files.LockRun(s.a, s.dir / "t", s.dir / "tmp");
}

const OwnWay kOwnWays[] = {
    // Transfers: a caught signal is no failure, a full disk is a short count.
    {"read EINTR is retried", StrikeEntry<&SystemCalls::read>, EINTR, 1, 1,
     [](Scene& s) {
       const int fd = s.OpenA();
       char buffer[8];
       StruckCall::Arm();
       return s.files.Read(fd, buffer, sizeof buffer);
     },
     8, Failure::kNone},
    {"write EINTR is retried", StrikeEntry<&SystemCalls::write>, EINTR, 1, 1,
     [](Scene& s) {
       const int fd = s.OpenA();
       StruckCall::Arm();
       return s.files.Write(fd, "xy", 2);
     },
     2, Failure::kNone},
    {"write ENOSPC is a short count", StrikeEntry<&SystemCalls::write>, ENOSPC, 1, 0,
     [](Scene& s) {
       const int fd = s.OpenA();
       StruckCall::Arm();
       return s.files.Write(fd, "xy", 2);
     },
     0, Failure::kNone},
    {"write EDQUOT is a short count", StrikeEntry<&SystemCalls::write>, EDQUOT, 1, 0,
     [](Scene& s) {
       const int fd = s.OpenA();
       StruckCall::Arm();
       return s.files.Write(fd, "xy", 2);
     },
     0, Failure::kNone},
    {"write EFBIG is a short count", StrikeEntry<&SystemCalls::write>, EFBIG, 1, 0,
     [](Scene& s) {
       const int fd = s.OpenA();
       StruckCall::Arm();
       return s.files.Write(fd, "xy", 2);
     },
     0, Failure::kNone},
    {"close EINTR has closed", StrikeEntry<&SystemCalls::close>, EINTR, 1, 1,
     [](Scene& s) {
       const int fd = s.OpenA();
       StruckCall::Arm();
       return s.files.Close(fd);
     },
     0, Failure::kNone},
    // Names.
    {"stat ENOENT is a missing name", StrikeEntry<&SystemCalls::fstatat>, ENOENT, 1, 0,
     [](Scene& s) {
       FileInfo info;
       StruckCall::Arm();
       const Result r = s.files.Stat(s.a, &info);
       return Result{info.exists ? 1 : 0, r.error};
     },
     0, Failure::kNone},
    {"stat: a failed look at the link itself is no link", StrikeEntry<&SystemCalls::fstatat>, EIO, 1, 1,
     [](Scene& s) {
       FileInfo info;
       StruckCall::Arm();
       const Result r = s.files.Stat(s.a, &info);
       return Result{info.exists && !info.is_link ? 1 : 0, r.error};
     },
     1, Failure::kNone},
    {"lstat ENOENT: a missing file is named as it is", StrikeEntry<&SystemCalls::lstat>, ENOENT, 1, 1,
     [](Scene& s) {
       std::string file;
       StruckCall::Arm();
       const Result r = ResolveInto(s.files, s.a, &file);
       return Result{file == s.a ? 1 : 0, r.error};
     },
     1, Failure::kNone},
    {"a link's folder that cannot be looked at refuses the link", StrikeEntry<&SystemCalls::stat>, EIO, 1, 1,
     [](Scene& s) {
       MakeLink("a", s.dir / "link");
       std::string file;
       StruckCall::Arm();
       return ResolveInto(s.files, s.dir / "link", &file);
     },
     -1, Failure::kAccessDenied},
    {"openat ELOOP on a name that is no loop is a refused link", StrikeEntry<&SystemCalls::openat>, ELOOP, 1, 1,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.Open(s.a, OpenOf::kAnyFile);
     },
     -1, Failure::kAccessDenied},
    {"create: ELOOP is a refused link", StrikeEntry<&SystemCalls::openat>, ELOOP, 1, 1,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.Create(s.dir / "new", NewFile::kNormal);
     },
     -1, Failure::kAccessDenied},
    {"create: EEXIST opens the file that is there", StrikeEntry<&SystemCalls::openat>, EEXIST, 1, 1,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.Create(s.dir / "new", NewFile::kNormal);
     },
     kAnyCount, Failure::kNone},
    {"create: the file made is the run's even when it cannot be looked at", StrikeEntry<&SystemCalls::fstat>, EIO,
     1, 1,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.Create(s.dir / "new", NewFile::kNormal);
     },
     kAnyCount, Failure::kNone},
    {"create: a failed fchmod leaves the file as made", StrikeEntry<&SystemCalls::fchmod>, EPERM, 1, 1,
     [](Scene& s) {
       const mode_t before = ::umask(0277);
       PosixFiles files;  // reads the umask
       ::umask(before);
       StruckCall::Arm();
       return files.Create(s.dir / "new", NewFile::kNormal);
     },
     kAnyCount, Failure::kNone},
    {"rename: a look after the move that fails keeps the move", StrikeEntry<&SystemCalls::fstatat>, EIO, 2, 1,
     [](Scene& s) {
       StruckCall::Arm();
       const Result r = s.files.RenameNoReplace(s.a, s.dir / "b");
       return Result{!Exists(s.a) && ReadAll(s.dir / "b") == "abcdefgh" ? 1 : 0, r.error};
     },
     1, Failure::kNone},
    // Standard streams: one that is closed is held by /dev/null.
    {"each closed standard stream is held by /dev/null", StrikeEntry<&SystemCalls::fcntl>, EBADF, 1, 0,
     OpensOfDevNull, 3, Failure::kNone},
    {"a standard stream that cannot be asked is left", StrikeEntry<&SystemCalls::fcntl>, EIO, 1, 0, OpensOfDevNull, 0,
     Failure::kNone},
    // The run's folders: one that cannot be held is looked up by its path.
    {"a folder that cannot be held", StrikeEntry<&SystemCalls::openat>, EACCES, 1, 1,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.LockRun(s.a, s.dir / "t", std::string());
     },
     kAnyCount, Failure::kNone},
    {"a missing folder whose folder above cannot be held", StrikeEntry<&SystemCalls::openat>, EACCES, 2, 1,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.LockName(s.dir / "m/t");
     },
     kAnyCount, Failure::kNone},
    {"every folder on the way missing", StrikeEntry<&SystemCalls::openat>, ENOENT, 1, 0,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.LockName(s.dir / "m/t");
     },
     kAnyCount, Failure::kNone},
    {"every folder on the way missing, from the current one", StrikeEntry<&SystemCalls::openat>, ENOENT, 1, 0,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.LockName("haldup-no-such-folder/t");
     },
     kAnyCount, Failure::kNone},
    {"a folder that cannot be looked at takes no turn", StrikeEntry<&SystemCalls::fstat>, EIO, 1, 1,
     [](Scene& s) {
       StruckCall::Arm();
       return s.files.LockName(s.dir / "t");
     },
     kAnyCount, Failure::kNone},
    // The lock on a folder that everyone may write.
    {"folder lock: openat EINTR", StrikeEntry<&SystemCalls::openat>, EINTR, 2, 1, LockInSharedFolder, -1,
     Failure::kInterrupted},
    {"folder lock: openat EACCES", StrikeEntry<&SystemCalls::openat>, EACCES, 2, 1, LockInSharedFolder, -1,
     Failure::kAccessDenied},
    {"folder lock: openat EIO", StrikeEntry<&SystemCalls::openat>, EIO, 2, 1, LockInSharedFolder, -1,
     Failure::kAccessDenied},
    {"folder lock: fstat EIO", StrikeEntry<&SystemCalls::fstat>, EIO, 3, 1, LockInSharedFolder, -1,
     Failure::kAccessDenied},
    {"folder lock: flock EINTR", StrikeEntry<&SystemCalls::flock>, EINTR, 1, 1, LockInSharedFolder, -1,
     Failure::kInterrupted},
    {"folder lock: flock ENOLCK", StrikeEntry<&SystemCalls::flock>, ENOLCK, 1, 1, LockInSharedFolder, -1,
     Failure::kAccessDenied},
    // The slot of a name in the owner's lock place.
    {"slot: EACCES once replaces the slot file", StrikeEntry<&SystemCalls::openat>, EACCES, 2, 1,
     LockAfterAKilledRun, kAnyCount, Failure::kNone},
    {"slot: EACCES again refuses the run", StrikeEntry<&SystemCalls::openat>, EACCES, 2, 2, LockAfterAKilledRun, -1,
     Failure::kAccessDenied},
    {"slot: the slot file cannot be removed", StrikeEntry<&SystemCalls::unlinkat>, EPERM, 1, 1,
     [](Scene& s) {
       s.files.Unlock(s.files.LockName(s.dir / "t").count);
       StruckCall::Arm();
       // The slot's openat refused once: its file is removed, which fails.
       ReplacedCall refuse_once(&SystemCalls::openat, [](int dir, const char* name, int flags, mode_t mode) {
         static int calls = 0;
         if ((flags & O_CREAT) != 0 && ++calls == 1) {
           errno = EACCES;
           return -1;
         }
         return replaced_before.openat(dir, name, flags, mode);
       });
       return s.files.LockName(s.dir / "t");
     },
     -1, Failure::kAccessDenied},
    {"slot: openat EIO", StrikeEntry<&SystemCalls::openat>, EIO, 2, 1, LockInOwnersFolder, -1,
     Failure::kAccessDenied},
    {"slot: fstat EIO", StrikeEntry<&SystemCalls::fstat>, EIO, 3, 1, LockInOwnersFolder, -1, Failure::kAccessDenied},
    {"slot: flock EINTR", StrikeEntry<&SystemCalls::flock>, EINTR, 1, 1, LockInOwnersFolder, -1,
     Failure::kInterrupted},
    {"slot: flock ENOLCK", StrikeEntry<&SystemCalls::flock>, ENOLCK, 1, 1, LockInOwnersFolder, -1,
     Failure::kAccessDenied},
    {"slot: a slot file gone after the lock is taken again", StrikeEntry<&SystemCalls::fstatat>, ENOENT, 4, 1,
     LockInOwnersFolder, kAnyCount, Failure::kNone},
    // Reserving: a limit that cannot be read limits nothing.
    {"getrlimit fails", StrikeEntry<&SystemCalls::getrlimit>, EPERM, 1, 1,
     [](Scene& s) {
       const int fd = s.OpenA();
       StruckCall::Arm();
       const Result r = s.files.Reserve(fd, 0, 4096);
       return Result{0, r.error == Failure::kNotSupported ? Failure::kNone : r.error};
     },
     0, Failure::kNone},
};

TEST(PosixSystemCalls, TheCallsThatTakeTheirOwnWay) {
  for (const OwnWay& row : kOwnWays) {
    SCOPED_TRACE(row.what);
    Scene scene;
    StruckCall struck(row.strike, row.error, row.first, row.count);
    const Result result = row.act(scene);
    EXPECT_GT(struck.fired(), 0);
    EXPECT_EQ(result.error, row.kind);
    if (row.count_then == kAnyCount) {
      EXPECT_GE(result.count, 0);
    } else {
      EXPECT_EQ(result.count, row.count_then);
    }
  }
}


// A temp name that is the target's takes its slot once.
TEST(PosixSystemCalls, ATempNameThatIsTheTargetTakesOneSlot) {
  Scene scene;
  const Result held = scene.files.LockRun(std::string(), scene.dir / "t", scene.dir / "t");
  ASSERT_TRUE(held.ok());
  EXPECT_TRUE(scene.files.Unlock(held.count).ok());
}

TEST(PosixSystemCalls, UnlockOfAHandleThatHoldsNothing) {
  Scene scene;
  EXPECT_EQ(scene.files.Unlock(1).error, Failure::kBadHandle);
  const int64_t first = scene.files.LockName(scene.dir / "t").count;
  const int64_t second = scene.files.LockName(scene.dir / "u").count;
  EXPECT_EQ(scene.files.Unlock(second + 1).error, Failure::kBadHandle);
  EXPECT_TRUE(scene.files.Unlock(second).ok());
  EXPECT_TRUE(scene.files.Unlock(first).ok());
  EXPECT_EQ(scene.files.Unlock(first).error, Failure::kBadHandle);
}

// --- The rename without the no-replace flag: a hard link, then the old name
// goes. (Where the build has renameat2, it is made to refuse the flag.)

int RefuseTheFlag(int, const char*, int, const char*, unsigned) {
  errno = EINVAL;
  return -1;
}

TEST(PosixSystemCalls, TheRenameByLinkAndUnlink) {
  const struct {
    const char* what;
    Striker strike;
    int error;
    Failure kind;
    bool a_stays, b_is_a;
  } kCases[] = {
      {"the new name exists", StrikeEntry<&SystemCalls::linkat>, EEXIST, Failure::kExists, true, false},
      {"another file system", StrikeEntry<&SystemCalls::linkat>, EXDEV, Failure::kNotSameDevice, true, false},
      {"no hard links here", StrikeEntry<&SystemCalls::linkat>, EPERM, Failure::kAccessDenied, true, false},
      {"the old name cannot go", StrikeEntry<&SystemCalls::unlinkat>, EACCES, Failure::kAccessDenied, true, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    const bool flag = Sys().renameat2 != nullptr;
    ReplacedCall refused(&SystemCalls::renameat2, flag ? RefuseTheFlag : nullptr);
    StruckCall struck(c.strike, c.error);
    StruckCall::Arm();
    EXPECT_EQ(scene.files.RenameNoReplace(scene.a, scene.dir / "b").error, c.kind);
    EXPECT_EQ(struck.fired(), 1);
    EXPECT_EQ(Exists(scene.a), c.a_stays);
    EXPECT_EQ(ReadAll(scene.dir / "b") == "abcdefgh", c.b_is_a);
  }
  // And when every call succeeds, the file has moved.
  Scene scene;
  ReplacedCall refused(&SystemCalls::renameat2, Sys().renameat2 != nullptr ? RefuseTheFlag : nullptr);
  ASSERT_TRUE(scene.files.RenameNoReplace(scene.a, scene.dir / "b").ok());
  EXPECT_FALSE(Exists(scene.a));
  EXPECT_EQ(ReadAll(scene.dir / "b"), "abcdefgh");
}

TEST(PosixSystemCalls, Renameat2ENOSYSTakesTheLink) {
  if (Sys().renameat2 == nullptr) GTEST_SKIP() << "this build never calls renameat2";
  Scene scene;
  StruckCall struck(StrikeEntry<&SystemCalls::renameat2>, ENOSYS);
  StruckCall::Arm();
  ASSERT_TRUE(scene.files.RenameNoReplace(scene.a, scene.dir / "b").ok());
  EXPECT_EQ(struck.fired(), 1);
  EXPECT_FALSE(Exists(scene.a));
  EXPECT_EQ(ReadAll(scene.dir / "b"), "abcdefgh");
}

// --- Calls that answer, but not as the caller hoped.

// The look after the move (the second) finds another file under the new
// name: another inode, or another file system's.
TEST(PosixSystemCalls, AFileExchangedDuringTheMoveGoesBack) {
  for (const bool device : {false, true}) {
    SCOPED_TRACE(device ? "another device" : "another inode");
    Scene scene;
    LieAt(2, device ? AnotherDevice : AnotherInode);
    ReplacedCall exchanged(&SystemCalls::fstatat, testing::LyingFstatat);
    StruckCall::Arm();
    EXPECT_EQ(scene.files.RenameNoReplace(scene.a, scene.dir / "b").error, Failure::kAccessDenied);
    EXPECT_EQ(ReadAll(scene.a), "abcdefgh");
    EXPECT_FALSE(Exists(scene.dir / "b"));
  }
}

TEST(PosixSystemCalls, AWriteThatStoresNothingEndsTheWrite) {
  Scene scene;
  const int fd = scene.OpenA();
  ReplacedCall stored_nothing(&SystemCalls::write, [](int, const void*, size_t) -> ssize_t { return 0; });
  const Result written = scene.files.Write(fd, "xy", 2);
  EXPECT_TRUE(written.ok());
  EXPECT_EQ(written.count, 0);
}

TEST(PosixSystemCalls, ALinkThatFillsTheBufferIsTooLong) {
  Scene scene;
  MakeLink("a", scene.dir / "link");
  ReplacedCall filled(&SystemCalls::readlink,
                      [](const char*, char* buffer, size_t size) -> ssize_t {
                        std::fill(buffer, buffer + size, 'x');
                        return static_cast<ssize_t>(size);
                      });
  std::string file;
  EXPECT_EQ(ResolveInto(scene.files, scene.dir / "link", &file).error, Failure::kNameTooLong);
}

// The names the seam hands over are views: the host's own copy of one takes
// at most PATH_MAX - 1 bytes and no NUL byte, and a link's file goes into the
// caller's room only whole.
TEST(PosixSystemCalls, NamesTheHostCannotTakeAndARoomTooSmall) {
  Scene scene;
  const std::string too_long = scene.dir / std::string(PATH_MAX, 'n');
  const std::string with_nul = scene.a + std::string(1, '\0') + "x";
  for (const std::string& name : {too_long, with_nul}) {
    const Failure expected = name == too_long ? Failure::kNameTooLong : Failure::kInvalid;
    FileInfo info;
    EXPECT_EQ(scene.files.Open(name, OpenOf::kAnyFile).error, expected);
    EXPECT_EQ(scene.files.Create(name, NewFile::kNormal).error, expected);
    EXPECT_EQ(scene.files.Stat(name, &info).error, expected);
    EXPECT_EQ(scene.files.Remove(name).error, expected);
    EXPECT_EQ(scene.files.RenameNoReplace(scene.a, name).error, expected);
    EXPECT_EQ(scene.files.LockRun("", name, "").error, expected);
  }
  EXPECT_EQ(ReadAll(scene.a), "abcdefgh") << "the name cut at its NUL is never used";
  MakeLink("a", scene.dir / "link");
  std::vector<char> room(scene.a.size());
  const Result fits = scene.files.ResolveLink(scene.dir / "link", room);
  ASSERT_TRUE(fits.ok());
  EXPECT_EQ(std::string(room.data(), static_cast<size_t>(fits.count)), scene.a);
  room.pop_back();
  EXPECT_EQ(scene.files.ResolveLink(scene.dir / "link", room).error, Failure::kNameTooLong);
}

// The records of a run have a fixed room (host/posix_run_names.h): a call on
// a name that would need one record more fails with kNoMemory and changes
// nothing, while the names already noted go on; a run more than the host
// keeps at once gets no lock, and the next one after a run let go does.
TEST(PosixSystemCalls, TheRecordsOfARunHaveAFixedRoom) {
  Scene scene;
  WriteAll(scene.dir / "unnoted", "unnoted");
  const Result held = scene.files.LockRun(scene.a, scene.dir / "t", scene.dir / "tmp");
  ASSERT_TRUE(held.ok());
  // The run's three names are noted; each file made under another name takes
  // a record more.
  for (size_t n = 3; n < RunNames::kNamedFiles; ++n) {
    const std::string name = {'f', static_cast<char>('0' + n)};
    const Result made = scene.files.Create(scene.dir / name, NewFile::kNormal);
    ASSERT_TRUE(made.ok()) << n;
    scene.files.Close(static_cast<int>(made.count));
  }
  FileInfo info;
  EXPECT_EQ(scene.files.Create(scene.dir / "one-more", NewFile::kNormal).error, Failure::kNoMemory);
  EXPECT_EQ(scene.files.OpenOrCreate(scene.dir / "one-more", NewFile::kNormal).error, Failure::kNoMemory);
  EXPECT_FALSE(Exists(scene.dir / "one-more"));
  EXPECT_EQ(scene.files.Open(scene.dir / "unnoted", OpenOf::kAnyFile).error, Failure::kNoMemory);
  EXPECT_EQ(scene.files.Remove(scene.dir / "unnoted").error, Failure::kNoMemory);
  EXPECT_EQ(scene.files.RenameNoReplace(scene.dir / "f3", scene.dir / "one-more").error, Failure::kNoMemory);
  EXPECT_EQ(ReadAll(scene.dir / "unnoted"), "unnoted");
  EXPECT_TRUE(Exists(scene.dir / "f3"));
  EXPECT_TRUE(scene.files.Stat(scene.dir / "unnoted", &info).ok()) << "looking notes nothing";
  // The names the run knows go on: its temp file made, moved to the target
  // and opened there.
  const Result temp = scene.files.Create(scene.dir / "tmp", NewFile::kPrivate);
  ASSERT_TRUE(temp.ok());
  scene.files.Close(static_cast<int>(temp.count));
  EXPECT_TRUE(scene.files.Remove(scene.dir / "f3").ok());
  EXPECT_TRUE(scene.files.RenameNoReplace(scene.dir / "tmp", scene.dir / "t").ok());
  const Result moved = scene.files.Open(scene.dir / "t", OpenOf::kMovedHere);
  EXPECT_TRUE(moved.ok());
  scene.files.Close(static_cast<int>(moved.count));

  // Runs at once, each in a folder of its own that others may write (locked
  // as a whole, so that no two of them share a lock).
  std::vector<std::unique_ptr<haldup::testing::TempDir>> folders;
  std::vector<int64_t> runs = {held.count};
  for (size_t n = 0; n <= HeldNames::kRuns; ++n) {
    folders.push_back(std::make_unique<haldup::testing::TempDir>());
    ::chmod(folders.back()->path().c_str(), 0777);
  }
  for (size_t n = 1; n < HeldNames::kRuns; ++n) {
    const Result more = scene.files.LockName(*folders[n] / "tmp");
    ASSERT_TRUE(more.ok()) << n;
    runs.push_back(more.count);
  }
  EXPECT_EQ(scene.files.LockName(*folders[0] / "tmp").error, Failure::kAccessDenied);
  EXPECT_TRUE(scene.files.Unlock(runs.back()).ok());
  runs.pop_back();
  const Result next = scene.files.LockName(*folders[0] / "tmp");
  ASSERT_TRUE(next.ok());
  runs.push_back(next.count);
  for (const int64_t run : runs) EXPECT_TRUE(scene.files.Unlock(run).ok());
}

// An empty link (which no file system keeps) names nothing: the empty name.
TEST(PosixSystemCalls, AnEmptyLinkNamesNothing) {
  Scene scene;
  MakeLink("a", scene.dir / "link");
  ReplacedCall empty(&SystemCalls::readlink, [](const char*, char*, size_t) -> ssize_t { return 0; });
  std::string file = "unchanged";
  EXPECT_TRUE(ResolveInto(scene.files, scene.dir / "link", &file).ok());
  EXPECT_EQ(file, "");
}

// A link in the root folder, followed from there (on a system whose /bin is
// a link that can be read: an emulator that takes the root's names from a
// folder of its own may show one it cannot read).
TEST(PosixSystemCalls, ALinkInTheRootFolder) {
  struct stat st;
  char shown[PATH_MAX] = {};
  if (::lstat("/bin", &st) != 0 || !S_ISLNK(st.st_mode) || ::readlink("/bin", shown, sizeof shown - 1) <= 0) {
    GTEST_SKIP() << "/bin is no link that can be read here";
  }
  Scene scene;
  std::string file;
  ASSERT_TRUE(ResolveInto(scene.files, "/bin", &file).ok());
  char target[PATH_MAX] = {};
  ASSERT_GT(::readlink("/bin", target, sizeof target - 1), 0);
  std::string expected = target[0] == '/' ? "" : "/";
  expected += target;
  EXPECT_EQ(file, expected);
}

// Calls that find another file, or the file changed, between two looks.
TEST(PosixSystemCalls, AFileThatIsNotTheOneLookedAt) {
  const struct {
    const char* what;
    bool fstatat;  // else fstat
    int nth;
    void (*how)(struct stat*);
    Act act;
    Failure kind;
  } kCases[] = {
      {"the shared folder's lock: another folder", false, 3, AnotherInode, LockInSharedFolder, Failure::kAccessDenied},
      {"the shared folder's lock: another file system", false, 3, AnotherDevice, LockInSharedFolder,
       Failure::kAccessDenied},
      {"the slot: its name now another file's, taken again", true, 4, AnotherInode, LockInOwnersFolder,
       Failure::kNone},
      {"the slot: its name now another file system's, taken again", true, 4, AnotherDevice, LockInOwnersFolder,
       Failure::kNone},
      // (A mount over the name puts another file system's file there.)
      {"the run's source, by then on another file system", false, 1, AnotherDevice,
       [](Scene& s) {
         s.files.LockRun(s.a, s.dir / "t", s.dir / "tmp");
         StruckCall::Arm();
         return s.files.Open(s.a, OpenOf::kAnyFile);
       },
       Failure::kAccessDenied},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    LieAt(c.nth, c.how);
    std::optional<ReplacedCall<int (*)(int, struct stat*)>> fstat;
    std::optional<ReplacedCall<int (*)(int, const char*, struct stat*, int)>> fstatat;
    if (c.fstatat) {
      fstatat.emplace(&SystemCalls::fstatat, testing::LyingFstatat);
    } else {
      fstat.emplace(&SystemCalls::fstat, testing::LyingFstat);
    }
    const Result result = c.act(scene);
    EXPECT_EQ(result.error, c.kind);
    EXPECT_GE(testing::lie_calls, c.nth);
  }
}

// A new file whose name keeps appearing (O_EXCL: EEXIST) and going (the open
// of the existing file: `Then`).
template <int Then>
int AppearsAndGoes(int, const char*, int flags, mode_t) {
  errno = (flags & O_EXCL) != 0 ? EEXIST : Then;
  return -1;
}

TEST(PosixSystemCalls, ANameThatKeepsAppearingAndGoing) {
  const struct {
    const char* what;
    int (*openat)(int, const char*, int, mode_t);
    Failure kind;
  } kCases[] = {
      {"gone each time: given up", AppearsAndGoes<ENOENT>, Failure::kAccessDenied},
      {"a link by then", AppearsAndGoes<ELOOP>, Failure::kAccessDenied},
      {"refused", AppearsAndGoes<EACCES>, Failure::kAccessDenied},
      {"a folder by then", AppearsAndGoes<EISDIR>, Failure::kIsFolder},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    ReplacedCall racing(&SystemCalls::openat, c.openat);
    EXPECT_EQ(scene.files.OpenOrCreate(scene.dir / "new", NewFile::kNormal).error, c.kind);
  }
}

// --- Names whose folder was missing when the run took them: nothing is
// there while it is missing, and whatever appears there is refused.

TEST(PosixSystemCalls, NamesInAFolderThatWasMissing) {
  Scene scene;
  const std::string m = scene.dir / "m";
  ASSERT_TRUE(scene.files.LockRun(scene.a, m + "/t", m + "/tmp").ok());
  FileInfo info;
  const struct {
    const char* what;
    Result (*call)(Scene&, const std::string&);
  } kCalls[] = {
      {"Open", [](Scene& s, const std::string& folder) { return s.files.Open(folder + "/t", OpenOf::kAnyFile); }},
      {"Create", [](Scene& s, const std::string& folder) { return s.files.Create(folder + "/t", NewFile::kNormal); }},
      {"Remove", [](Scene& s, const std::string& folder) { return s.files.Remove(folder + "/t"); }},
      {"RenameNoReplace from", [](Scene& s, const std::string& folder) { return s.files.RenameNoReplace(folder + "/tmp", s.a); }},
      {"RenameNoReplace to", [](Scene& s, const std::string& folder) { return s.files.RenameNoReplace(s.a, folder + "/t"); }},
  };
  for (const auto& c : kCalls) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(scene, m).error, Failure::kNotFound);
  }
  EXPECT_TRUE(scene.files.Stat(m + "/t", &info).ok());
  EXPECT_FALSE(info.exists);
  ASSERT_EQ(::mkdir(m.c_str(), 0700), 0);
  for (const auto& c : kCalls) {
    SCOPED_TRACE(std::string(c.what) + ", the folder made since");
    EXPECT_EQ(c.call(scene, m).error, Failure::kAccessDenied);
  }
  EXPECT_EQ(scene.files.Stat(m + "/t", &info).error, Failure::kAccessDenied);
  EXPECT_EQ(ReadAll(scene.a), "abcdefgh");
}

// Missing folders of every spelling are held as the nearest one that exists:
// below the current directory, below the root, and the root itself.
TEST(PosixSystemCalls, MissingFoldersOfEverySpelling) {
  Scene scene;
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(scene.dir.path().c_str()), 0);
  for (const std::string name : {"m/n/t", "t", "/haldup-no-such-folder/t", "/haldup-no-such-name"}) {
    SCOPED_TRACE(name);
    const Result held = scene.files.LockName(name);
    EXPECT_TRUE(held.ok());
    FileInfo info;
    EXPECT_TRUE(scene.files.Stat(name, &info).ok());
    EXPECT_FALSE(info.exists);
    EXPECT_TRUE(scene.files.Unlock(held.count).ok());
  }
  ASSERT_EQ(::chdir(cwd), 0);
}

// Folders that cannot be held: the run's names are looked up by their path,
// and the turn is taken on the folder by its path.
std::string unheld_folder;
int refused_holds = 0;

TEST(PosixSystemCalls, FoldersThatCannotBeHeld) {
  for (const mode_t mode : {0700, 0777}) {
    SCOPED_TRACE(mode);
    Scene scene;
    ::chmod(scene.dir.path().c_str(), mode);
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(scene.dir.path().c_str()), 0);
    {
      unheld_folder = scene.dir.path();
      refused_holds = 0;
      ReplacedCall unheld(&SystemCalls::openat, [](int dir, const char* name, int flags, mode_t m) {
        if ((flags & O_DIRECTORY) != 0 && dir == AT_FDCWD && name == unheld_folder) {
          ++refused_holds;
          errno = EACCES;
          return -1;
        }
        return replaced_before.openat(dir, name, flags, m);
      });
      for (const std::string& name : {scene.dir / "t", std::string("t")}) {
        SCOPED_TRACE(name);
        const Result held = scene.files.LockRun("a", name, name + ".tmp");
        ASSERT_TRUE(held.ok()) << static_cast<int>(held.error);
        const Result made = scene.files.Create(name, NewFile::kNormal);
        EXPECT_TRUE(made.ok());
        scene.files.Close(static_cast<int>(made.count));
        EXPECT_TRUE(scene.files.Unlock(held.count).ok());
      }
    }
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_GT(refused_holds, 0);
  }
}

// --- What the run knows of its names during its turn.

TEST(PosixSystemCalls, TheRunsOwnFilesDuringItsTurn) {
  Scene scene;
  const std::string t = scene.dir / "t";
  WriteAll(scene.dir / "x", "x");
  ASSERT_EQ(::link((scene.dir / "x").c_str(), (scene.dir / "x2").c_str()), 0);
  WriteAll(scene.dir / "y", "y");
  WriteAll(t, "target");
  ASSERT_EQ(::link(t.c_str(), (scene.dir / "t2").c_str()), 0);  // a target with another name
  haldup::testing::TempDir elsewhere("/dev/shm");
  WriteAll(elsewhere / "w", "w");
  ASSERT_EQ(::link((elsewhere / "w").c_str(), (elsewhere / "w2").c_str()), 0);
  const Result held = scene.files.LockRun(scene.a, t, scene.dir / "tmp");
  ASSERT_TRUE(held.ok());
  FileInfo info;
  EXPECT_TRUE(scene.files.Stat(scene.dir.path() + "/", &info).ok());
  EXPECT_TRUE(info.is_directory);
  // A name the run took no note of: what it makes or removes there is known
  // from then on.
  const Result made = scene.files.Create(scene.dir / "other", NewFile::kNormal);
  ASSERT_TRUE(made.ok());
  scene.files.Close(static_cast<int>(made.count));
  EXPECT_TRUE(scene.files.Remove(scene.dir / "y").ok());
  WriteAll(scene.dir / "y", "someone else's");
  const struct {
    const char* what;
    std::string name;
    OpenOf of;
    Failure kind;
  } kOpens[] = {
      {"a file with another name that is neither source nor target", scene.dir / "x", OpenOf::kAnyFile,
       Failure::kAccessDenied},
      {"... on another file system", elsewhere / "w", OpenOf::kAnyFile, Failure::kAccessDenied},
      {"the target, which has another name", t, OpenOf::kAnyFile, Failure::kNone},
      {"the target the run found there, which it did not move there", t, OpenOf::kMovedHere,
       Failure::kAccessDenied},
      {"a file the run moved nothing to", scene.dir / "other", OpenOf::kMovedHere, Failure::kAccessDenied},
      {"a file under a name whose file the run removed", scene.dir / "y", OpenOf::kAnyFile, Failure::kAccessDenied},
      {"the run's own file", scene.dir / "other", OpenOf::kAnyFile, Failure::kNone},
  };
  for (const auto& o : kOpens) {
    SCOPED_TRACE(o.what);
    const Result opened = scene.files.Open(o.name, o.of);
    EXPECT_EQ(opened.error, o.kind);
    if (opened.ok()) scene.files.Close(static_cast<int>(opened.count));
  }
  EXPECT_EQ(scene.files.RenameNoReplace(scene.dir / "x", scene.dir / "z").error, Failure::kAccessDenied);
  // Someone removes the target behind the run's back; the run's temp file
  // moved there is then what the name holds.
  ASSERT_EQ(::unlink(t.c_str()), 0);
  const Result temp = scene.files.Create(scene.dir / "tmp", NewFile::kPrivate);
  ASSERT_TRUE(temp.ok());
  scene.files.Close(static_cast<int>(temp.count));
  ASSERT_TRUE(scene.files.RenameNoReplace(scene.dir / "tmp", t).ok());
  const Result moved = scene.files.Open(t, OpenOf::kMovedHere);
  EXPECT_TRUE(moved.ok());
  scene.files.Close(static_cast<int>(moved.count));
  EXPECT_TRUE(scene.files.Unlock(held.count).ok());
}

// A target with other hard links is locked itself too, after the folder: two
// names of one folder take its lock once.
TEST(PosixSystemCalls, ATargetWithOtherNamesIsLockedItself) {
  Scene scene;
  ::chmod(scene.dir.path().c_str(), 0777);
  ASSERT_EQ(::link(scene.a.c_str(), (scene.dir / "a2").c_str()), 0);
  static int locks = 0;
  ReplacedCall counting(&SystemCalls::flock, [](int fd, int operation) {
    ++locks;
    return replaced_before.flock(fd, operation);
  });
  const Result held = scene.files.LockRun(std::string(), scene.a, scene.dir / "tmp");
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(locks, 2);  // the folder and the file
  EXPECT_TRUE(scene.files.Unlock(held.count).ok());
}

// --- Links in a sticky folder that every user may write: followed only when
// they are the user's own or the folder owner's (the user here is root).

TEST(PosixSystemCalls, LinksInASharedStickyFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of other users are made as root";
  const struct {
    const char* what;
    mode_t mode;
    uid_t folder_owner, link_owner;
    Failure kind;
  } kCases[] = {
      {"another user's link", 01777, 0, 4242, Failure::kAccessDenied},
      {"the user's own link", 01777, 4243, 0, Failure::kNone},
      {"the folder owner's link", 01777, 4243, 4243, Failure::kNone},
      {"not sticky", 0777, 0, 4242, Failure::kNone},
      {"sticky, but only its owner may write", 01755, 0, 4242, Failure::kNone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    const std::string link = scene.dir / "link";
    MakeLink("a", link);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chown(scene.dir.path().c_str(), c.folder_owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(scene.dir.path().c_str(), c.mode), 0);
    std::string file;
    EXPECT_EQ(ResolveInto(scene.files, link, &file).error, c.kind);
    if (c.kind == Failure::kNone) {
      EXPECT_EQ(file, scene.a);
    }
  }
}

// --- What a name holds, as Stat and Open tell it.

TEST(PosixSystemCalls, WhatANameHolds) {
  Scene scene;
  const std::string fifo = scene.dir / "fifo", socket_name = scene.dir / "socket", folder = scene.dir / "folder";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket_fd, 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socket_name.size(), sizeof address.sun_path);
  socket_name.copy(address.sun_path, socket_name.size());
  ASSERT_EQ(::bind(socket_fd, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  MakeLink("a", scene.dir / "link");
  MakeLink("nothing", scene.dir / "dangling");
  MakeLink("loop", scene.dir / "loop");
  WriteAll(scene.dir / "read-only", "r");
  ASSERT_EQ(::chmod((scene.dir / "read-only").c_str(), 0444), 0);
  ASSERT_EQ(::link(scene.a.c_str(), (scene.dir / "a2").c_str()), 0);
  const struct {
    std::string name;
    bool exists, is_directory, is_special, is_pipe, is_link;
    Failure open;
  } kNames[] = {
      {scene.a, true, false, false, false, false, Failure::kNone},  // two names, and no run to tell
      {fifo, true, false, true, true, false, Failure::kAccessDenied},
      {socket_name, true, false, true, true, false, Failure::kNotReady},
      {"/dev/null", true, false, true, false, false, Failure::kNone},
      // The system refuses a folder opened for writing before the host looks.
      {folder, true, true, false, false, false, Failure::kIsFolder},
      {folder + "/", true, true, false, false, false, Failure::kIsFolder},
      {scene.dir / "link", true, false, false, false, true, Failure::kAccessDenied},
      {scene.dir / "dangling", false, false, false, false, true, Failure::kAccessDenied},
      {scene.dir / "loop", false, false, false, false, true, Failure::kLinkLoop},
      {scene.dir / "read-only", true, false, false, false, false, Failure::kAccessDenied},
      {scene.dir / "missing", false, false, false, false, false, Failure::kNotFound},
  };
  for (const auto& n : kNames) {
    SCOPED_TRACE(n.name);
    FileInfo info;
    const Result stat = scene.files.Stat(n.name, &info);
    if (n.name == scene.dir / "loop") {
      EXPECT_EQ(stat.error, Failure::kLinkLoop);
    } else {
      EXPECT_TRUE(stat.ok());
    }
    EXPECT_EQ(info.exists, n.exists);
    EXPECT_EQ(info.is_directory, n.is_directory);
    EXPECT_EQ(info.is_special, n.is_special);
    EXPECT_EQ(info.is_pipe, n.is_pipe);
    EXPECT_EQ(info.is_link, n.is_link);
    const Result opened = scene.files.Open(n.name, OpenOf::kAnyFile);
    EXPECT_EQ(opened.error, n.open);
    if (opened.ok()) scene.files.Close(static_cast<int>(opened.count));
  }
  ::close(socket_fd);
}

// A link named from the current directory is followed from there.
TEST(PosixSystemCalls, ALinkNamedFromTheCurrentDirectory) {
  Scene scene;
  MakeLink("a", scene.dir / "link");
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(::chdir(scene.dir.path().c_str()), 0);
  std::string file;
  EXPECT_TRUE(ResolveInto(scene.files, "link", &file).ok());
  EXPECT_EQ(file, "a");
  ASSERT_EQ(::chdir(cwd), 0);
}

// A name whose file cannot be looked at as the run takes its turn is noted as
// nothing: the run's later calls on it decide on what they find.
TEST(PosixSystemCalls, ANameThatCannotBeLookedAtAsTheTurnIsTaken) {
  Scene scene;
  const Result held = [&] {
    ReplacedCall unseen(&SystemCalls::fstatat, [](int dir, const char* name, struct stat* st, int flags) {
      if (std::string(name) == "a") {
        errno = EIO;
        return -1;
      }
      return replaced_before.fstatat(dir, name, st, flags);
    });
    return scene.files.LockRun(scene.a, scene.dir / "t", scene.dir / "tmp");
  }();
  ASSERT_TRUE(held.ok());
  const Result opened = scene.files.Open(scene.a, OpenOf::kAnyFile);
  EXPECT_TRUE(opened.ok());
  scene.files.Close(static_cast<int>(opened.count));
  EXPECT_TRUE(scene.files.Unlock(held.count).ok());
}

// A run whose source is its target (the file halved in place), and what the
// run then knows of that name.
TEST(PosixSystemCalls, ARunWhoseSourceIsItsTarget) {
  Scene scene;
  const Result held = scene.files.LockRun(scene.a, scene.a, scene.dir / "tmp");
  ASSERT_TRUE(held.ok());
  // The file that stood there is the run's, but the run did not move it there.
  EXPECT_EQ(scene.files.Open(scene.a, OpenOf::kMovedHere).error, Failure::kAccessDenied);
  // Made again after the run removed it: the new file is the run's own.
  ASSERT_TRUE(scene.files.Remove(scene.a).ok());
  const Result made = scene.files.Create(scene.a, NewFile::kResult);
  ASSERT_TRUE(made.ok());
  scene.files.Close(static_cast<int>(made.count));
  const Result again = scene.files.Open(scene.a, OpenOf::kAnyFile);
  EXPECT_TRUE(again.ok());
  scene.files.Close(static_cast<int>(again.count));
  // Removed once more, and the run's temp file moved there.
  ASSERT_TRUE(scene.files.Remove(scene.a).ok());
  const Result temp = scene.files.Create(scene.dir / "tmp", NewFile::kPrivate);
  ASSERT_TRUE(temp.ok());
  scene.files.Close(static_cast<int>(temp.count));
  EXPECT_EQ(scene.files.RenameNoReplace(scene.dir / "tmp", scene.a).error, Failure::kNone);
  const Result moved = scene.files.Open(scene.a, OpenOf::kMovedHere);
  EXPECT_TRUE(moved.ok());
  scene.files.Close(static_cast<int>(moved.count));
  const Result emptied = scene.files.Create(scene.a, NewFile::kResult);
  EXPECT_TRUE(emptied.ok());
  scene.files.Close(static_cast<int>(emptied.count));
  const Result still_moved = scene.files.Open(scene.a, OpenOf::kMovedHere);
  EXPECT_TRUE(still_moved.ok());
  scene.files.Close(static_cast<int>(still_moved.count));
  EXPECT_TRUE(scene.files.Unlock(held.count).ok());
}

// Two folders that everyone may write, on two file systems: each is locked.
TEST(PosixSystemCalls, SharedFoldersOnTwoFileSystems) {
  struct stat shm;
  if (::stat("/dev/shm", &shm) != 0) GTEST_SKIP() << "no /dev/shm";
  Scene scene;
  haldup::testing::TempDir other("/dev/shm");
  ::chmod(scene.dir.path().c_str(), 0777);
  ::chmod(other.path().c_str(), 0777);
  static int locks = 0;
  ReplacedCall counting(&SystemCalls::flock, [](int fd, int operation) {
    ++locks;
    return replaced_before.flock(fd, operation);
  });
  const Result held = scene.files.LockRun(std::string(), other / "t", scene.dir / "tmp");
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(locks, 2);
  EXPECT_TRUE(scene.files.Unlock(held.count).ok());
}

}  // namespace
}  // namespace haldup::host::posix
