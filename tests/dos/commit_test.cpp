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
class ReservingFiles final : public host::FilesWrapper {
 public:
  ReservingFiles() : FilesWrapper(host::RealFiles()) {}

  int reserve_error = 0;  // 0: pass Reserve on to the real files
  bool half_writes = false;
  int writes = 0, reserves = 0;

  host::Result Write(int fd, const void* b, size_t n) override {
    ++writes;
    return target().Write(fd, b, half_writes ? n / 2 : n);
  }
  host::Result Reserve(int fd, uint64_t o, uint64_t l) override {
    ++reserves;
    if (reserve_error != 0) return host::Result{-1, reserve_error};
    return target().Reserve(fd, o, l);
  }
};

TEST(DosFilesCommit, KeepsReservedWritesBufferedAndGivesTheSpaceBackAtClose) {
  TempDir dir;
  ReservingFiles host;
  Files files(host);
  Handle h = files.Create(dir / "rows").handle;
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

TEST(DosFilesCommit, WritesThroughAndReportsAFullDiskWhereNothingCanBeReserved) {
  for (int reserve_error : {ENOSPC, EOPNOTSUPP}) {
    TempDir dir;
    ReservingFiles host;
    host.reserve_error = reserve_error;
    host.half_writes = true;
    Files files(host);
    Handle h = files.Create(dir / "full").handle;
    files.Write(h, "abcd", 4);
    WriteBack wb = files.Commit(h);
    EXPECT_FALSE(wb.complete) << reserve_error;
    EXPECT_EQ(host.writes, 1);
    files.Close(h);
    EXPECT_EQ(ReadFile(dir / "full"), "ab");
  }
}

TEST(DosFilesCommit, ADeviceThatCannotReserveIsNotAskedAgain) {
  TempDir dir;
  ReservingFiles host;
  host.reserve_error = ENODEV;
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
