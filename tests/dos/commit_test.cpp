// Commit: buffered writes stay buffered where the disk space is reserved, and
// go through at once (reporting a full disk there) where it is not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "dos/files.h"
#include "host/files_wrapper.h"
#include "tests/support/process.h"

namespace haldup::dos {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Passes every call to the real files, counting writes; its Reserve answers
// as told.
class ReservingFiles final : public host::FileSystemWrapper {
 public:
  ReservingFiles() : FileSystemWrapper(host::RealFileSystem()) {}

  host::Failure reserve_error = host::Failure::kNone;  // none: pass Reserve on to the real files
  bool half_writes = false;
  int writes = 0, reserves = 0;

  host::Result Write(int fd, const void* b, size_t n) override {
    ++writes;
    return target().Write(fd, b, half_writes ? n / 2 : n);
  }
  host::Result Reserve(int fd, uint64_t o, uint64_t l) override {
    ++reserves;
    if (reserve_error != host::Failure::kNone) return host::Result{-1, reserve_error};
    return target().Reserve(fd, o, l);
  }
};

TEST(DosFilesCommit, KeepsReservedWritesBufferedAndGivesTheSpaceBackAtClose) {
  TempDir dir;
  ReservingFiles host;
  Files files(host);
  Handle h = files.Create(dir / "rows").handle;
  files.ExpectLength(h, 100000);
  const std::string row(1000, 'r');
  for (int i = 0; i < 100; ++i) {
    files.Write(h, row.data(), static_cast<uint32_t>(row.size()));
    ASSERT_TRUE(files.Commit(h).ok());
  }
  if (host.reserves == 1 && host.writes == 0) {
    // The file system reserved: one reservation covered every row.
    EXPECT_TRUE(files.Close(h).ok());
    struct stat st;
    ASSERT_EQ(stat((dir / "rows").c_str(), &st), 0);
    EXPECT_LT(st.st_blocks * 512, 200 * 1024) << "the space reserved ahead was not given back";
  } else {
    // A file system without reservations: every commit wrote through.
    EXPECT_EQ(host.writes, 100);
    EXPECT_TRUE(files.Close(h).ok());
  }
  EXPECT_EQ(ReadFile(dir / "rows").size(), 100000u);
}

// The blocks a file holds on the disk, in bytes.
int64_t DiskBytes(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return int64_t{st.st_blocks} * 512;
}

TEST(DosFilesCommit, ReservesNoFurtherThanTheExpectedLengthOrThePendingBytes) {
  // What a run killed now would leave: the blocks held before any Close.
  struct Case {
    const char* what;
    uint64_t expected;  // 0: never told
    int64_t most_bytes;
    int reserves;       // for 10 commits of 1000 bytes
  } cases[] = {
      {"told the length", 10000, 16 * 1024, 1},
      {"never told", 0, 16 * 1024, 10},
      {"told a longer length", 50000, 56 * 1024, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ReservingFiles host;
    Files files(host);
    Handle h = files.Create(dir / "image").handle;
    if (c.expected > 0) files.ExpectLength(h, c.expected);
    const std::string row(1000, 'r');
    for (int i = 0; i < 10; ++i) {
      files.Write(h, row.data(), static_cast<uint32_t>(row.size()));
      ASSERT_TRUE(files.Commit(h).ok());
    }
    if (host.writes > 0) GTEST_SKIP() << "this file system reserves no space";
    EXPECT_EQ(host.reserves, c.reserves);
    EXPECT_LE(DiskBytes(dir / "image"), c.most_bytes);
    EXPECT_TRUE(files.Close(h).ok());
    EXPECT_EQ(ReadFile(dir / "image").size(), 10000u);
  }
}

TEST(DosFilesCommit, AFileSizeLimitIsAFullDisk) {
  // The host refuses space past the limit: what is pending is asked for
  // alone, and when that is refused too it is written through, short.
  TempDir dir;
  ReservingFiles host;
  host.reserve_error = host::Failure::kTooLarge;
  host.half_writes = true;
  Files files(host);
  Handle h = files.Create(dir / "limited").handle;
  files.ExpectLength(h, 1 << 20);
  files.Write(h, "abcd", 4);
  WriteBack wb = files.Commit(h);
  EXPECT_FALSE(wb.complete);
  EXPECT_EQ(host.reserves, 2);
  EXPECT_EQ(host.writes, 1);
  files.Close(h);
  EXPECT_EQ(ReadFile(dir / "limited"), "ab");
}

TEST(DosFilesCommit, WritesThroughAndReportsAFullDiskWhereNothingCanBeReserved) {
  for (host::Failure reserve_error : {host::Failure::kDiskFull, host::Failure::kNotSupported}) {
    TempDir dir;
    ReservingFiles host;
    host.reserve_error = reserve_error;
    host.half_writes = true;
    Files files(host);
    Handle h = files.Create(dir / "full").handle;
    files.Write(h, "abcd", 4);
    WriteBack wb = files.Commit(h);
    EXPECT_FALSE(wb.complete) << static_cast<int>(reserve_error);
    EXPECT_EQ(host.writes, 1);
    files.Close(h);
    EXPECT_EQ(ReadFile(dir / "full"), "ab");
  }
}

TEST(DosFilesCommit, ADeviceThatCannotReserveIsNotAskedAgain) {
  TempDir dir;
  ReservingFiles host;
  host.reserve_error = host::Failure::kNotReady;
  Files files(host);
  Handle h = files.Create(dir / "dev").handle;
  for (int i = 0; i < 3; ++i) {
    files.Write(h, "x", 1);
    EXPECT_TRUE(files.Commit(h).ok());
  }
  EXPECT_EQ(host.reserves, 1);
  EXPECT_EQ(host.writes, 3);
  files.Close(h);
}

}  // namespace
}  // namespace haldup::dos
