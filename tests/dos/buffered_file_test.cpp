// The one buffer of an open file, as the file on the disk shows it: rows
// written one after another land byte for byte, whether their space is
// reserved or not; the disk holds at every moment the bytes written up to
// some point and nothing past it, so that a run killed then leaves its header
// and the rows before; and a failing write-out is reported by the write that
// needed the room.
#include "dos/buffered_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "dos/files.h"
#include "tests/support/fault_files.h"
#include "tests/support/process.h"
#include "tests/support/reservations.h"

namespace haldup::dos {
namespace {

using testing::ReadFile;
using testing::Reservations;
using testing::TempDir;

// A header and rows, as a pass writes them.
std::string Image(int rows, uint32_t row_bytes) {
  std::string bytes(1078 + static_cast<size_t>(rows) * row_bytes, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 4099);
  return bytes;
}

// The length of the file on the disk, -1 when it cannot be seen.
int64_t LengthOnDisk(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? int64_t{st.st_size} : -1;
}

// The file's bytes from `from` up to `to`.
std::string BytesOnDisk(const std::string& path, size_t from, size_t to) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  std::string bytes(to - from, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

TEST(BufferedFile, RowsLandInOrderAndTheDiskHoldsTheBytesBeforeAPointAtEveryMoment) {
  for (Reservations::Mode mode : {Reservations::kRefused, Reservations::kGranted}) {
    for (uint32_t row_bytes : {4096u, 2048u, 1000u, 4095u}) {
      SCOPED_TRACE(std::string(mode == Reservations::kRefused ? "without reservations" : "reserved") +
                   ", rows of " + std::to_string(row_bytes));
      TempDir dir;
      Reservations host(host::RealFileSystem(), mode);
      Files files(host);
      const std::string image = Image(700, row_bytes);
      const std::string out = dir / "out";
      Handle h = files.Create(out).handle;
      ASSERT_NE(h, kNoHandle);
      files.ExpectLength(h, image.size());
      ASSERT_EQ(files.Write(h, image.data(), 1078).count, 1078u);
      int64_t seen = 0;
      int grew = 0;
      for (size_t at = 1078; at < image.size(); at += row_bytes) {
        ASSERT_EQ(files.Write(h, image.data() + at, row_bytes).count, row_bytes);
        ASSERT_TRUE(files.Commit(h).ok());  // each row committed, as the editions' rows are
        const int64_t length = LengthOnDisk(out);
        if (mode == Reservations::kRefused) {
          // Nothing can be reserved: the committed row is on the disk.
          ASSERT_EQ(static_cast<size_t>(length), at + row_bytes);
        }
        if (length == seen) continue;
        ASSERT_GT(length, seen) << "the file on the disk shrank";
        ASSERT_LE(static_cast<size_t>(length), at + row_bytes) << "bytes on the disk that were never written";
        const size_t from = static_cast<size_t>(seen), to = static_cast<size_t>(length);
        ASSERT_TRUE(BytesOnDisk(out, from, to) == image.substr(from, to - from))
            << "bytes " << from << " to " << to << " on the disk are not those written there";
        ++grew;
        seen = length;
      }
      EXPECT_GT(grew, 0);
      ASSERT_TRUE(files.Close(h).ok());
      EXPECT_TRUE(ReadFile(out) == image) << "the file is not the rows written";
    }
  }
}

TEST(BufferedFile, AFailingWriteOutIsReportedByTheWriteThatNeededTheRoom) {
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
  // Writes were held, and the one that needed their room reports the fault
  // of writing them out: none of them, nor of its own bytes, is on the disk.
  EXPECT_EQ(t.error, DosError::kNotReady);
  EXPECT_EQ(t.count, 0u);
  EXPECT_GT(at, 0u) << "the first write already met the fault: no write was held";
  EXPECT_LT(at, image.size()) << "no write reported the fault";
  EXPECT_EQ(host.fired(), 1);
  EXPECT_EQ(ReadFile(dir / "out"), "") << "nothing of the failed write-out, nor of the bytes after it";
  files.Close(h);
}

}  // namespace
}  // namespace haldup::dos
