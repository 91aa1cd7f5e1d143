// The host's file calls take 64-bit offsets on every Linux, 32-bit x86
// included: a sparse file is sought, written and read past 2 GiB and at the
// last position a DOS seek can name (4 GiB - 1), and its size is read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host/files.h"
#include "tests/support/process.h"

namespace haldup::host {
namespace {

TEST(HostFiles, SeekWriteAndReadPast2GiBInASparseFile) {
  testing::TempDir dir;
  FileSystem& files = RealFileSystem();
  const std::string name = dir.path() + "/large.bin";
  const Result created = files.Create(name, NewFile::kNormal);
  ASSERT_TRUE(created.ok()) << static_cast<int>(created.error);
  const int fd = static_cast<int>(created.count);
  const struct {
    uint64_t offset;
    char byte;
  } places[] = {{uint64_t{3} << 30, 'a'}, {(uint64_t{1} << 31) + 7, 'b'}, {(uint64_t{1} << 32) - 1, 'c'}};
  for (const auto& p : places) {
    SCOPED_TRACE(p.offset);
    ASSERT_TRUE(files.Seek(fd, p.offset).ok());
    const Result written = files.Write(fd, &p.byte, 1);
    ASSERT_TRUE(written.ok()) << static_cast<int>(written.error);
    EXPECT_EQ(written.count, 1);
  }
  const Result size = files.Size(fd);
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(static_cast<uint64_t>(size.count), uint64_t{1} << 32);
  for (const auto& p : places) {
    SCOPED_TRACE(p.offset);
    char got = 0;
    ASSERT_TRUE(files.Seek(fd, p.offset).ok());
    const Result read = files.Read(fd, &got, 1);
    ASSERT_TRUE(read.ok()) << static_cast<int>(read.error);
    EXPECT_EQ(read.count, 1);
    EXPECT_EQ(got, p.byte);
  }
  files.Close(fd);
}

}  // namespace
}  // namespace haldup::host
