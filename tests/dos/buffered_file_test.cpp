// The one buffer of an open file: full buffers reach the host in pieces that
// start and end on multiples of kSize, the bytes past the last such offset
// wait for the next piece, and a failing piece is reported by the write that
// needed the room.
#include "dos/buffered_file.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "dos/files.h"
#include "host/files_wrapper.h"
#include "tests/support/fault_files.h"
#include "tests/support/process.h"

namespace haldup::dos {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Passes every call on and writes down where each host write landed.
class WhereWritesLand final : public host::FileSystemWrapper {
 public:
  explicit WhereWritesLand(host::FileSystem& inner) : FileSystemWrapper(inner) {}

  std::vector<std::pair<uint64_t, uint64_t>> writes;  // offset, length

  host::Result Seek(int fd, uint64_t offset) override {
    host::Result r = target().Seek(fd, offset);
    if (r.ok()) at_[fd] = offset;
    return r;
  }
  host::Result Write(int fd, const void* b, size_t n) override {
    host::Result r = target().Write(fd, b, n);
    writes.emplace_back(at_[fd], n);
    at_[fd] += static_cast<uint64_t>(std::max<int64_t>(r.count, 0));
    return r;
  }

 private:
  std::map<int, uint64_t> at_;
};

// A header and rows, as a pass writes them.
std::string Image(int rows, uint32_t row_bytes) {
  std::string bytes(1078 + static_cast<size_t>(rows) * row_bytes, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 4099);
  return bytes;
}

TEST(BufferedFile, FullBuffersReachTheHostInAlignedPiecesAndTheRestWaits) {
  constexpr uint64_t kSize = BufferedFile::kSize;
  for (uint32_t row_bytes : {4096u, 2048u, 1000u, 4095u}) {
    SCOPED_TRACE(row_bytes);
    TempDir dir;
    WhereWritesLand host(host::RealFileSystem());
    Files files(host);
    const std::string image = Image(700, row_bytes);
    Handle h = files.Create(dir / "out").handle;
    ASSERT_TRUE(files.Write(h, image.data(), 1078).count == 1078);
    for (size_t at = 1078; at < image.size(); at += row_bytes) {
      ASSERT_EQ(files.Write(h, image.data() + at, row_bytes).count, row_bytes);
    }
    ASSERT_TRUE(files.Close(h).ok());
    EXPECT_EQ(ReadFile(dir / "out"), image);
    ASSERT_GE(host.writes.size(), 3u);
    for (size_t i = 0; i + 1 < host.writes.size(); ++i) {
      EXPECT_EQ(host.writes[i].first, i * kSize) << "write " << i;
      EXPECT_EQ(host.writes[i].second, kSize) << "write " << i;
    }
    // The close writes what is left, from the last boundary on.
    EXPECT_EQ(host.writes.back().first, (host.writes.size() - 1) * kSize);
  }
}

TEST(BufferedFile, AFailingPieceIsReportedByTheWriteThatNeededTheRoom) {
  TempDir dir;
  testing::FaultFiles host(host::RealFileSystem());
  host.Add({testing::Op::kWrite, 1, testing::Fault::kNotReady});
  Files files(host);
  const std::string image = Image(100, 4096);
  Handle h = files.Create(dir / "out").handle;
  BufferedFile* file = files.Buffer(h);
  ASSERT_NE(file, nullptr);
  size_t at = 0;
  Transfer t;
  for (uint32_t n = 1078; at < image.size(); at += n, n = 4096) {
    t = file->Write(image.data() + at, n);
    if (t.error != DosError::kNone) break;
  }
  EXPECT_EQ(t.error, DosError::kNotReady);
  EXPECT_EQ(t.count, 0u);
  EXPECT_GT(at, BufferedFile::kSize) << "the buffer holds more than kSize before it is written out";
  EXPECT_LE(at, BufferedFile::kMemory);
  EXPECT_EQ(ReadFile(dir / "out"), "") << "nothing of the failed piece, nor of the bytes after it";
  files.Close(h);
}

}  // namespace
}  // namespace haldup::dos
