// The record-file layer: one record per request, positions and sizes in
// records, and what a caller sees of short transfers and failing devices, with
// the layer's own buffering out of sight.
#include <gtest/gtest.h>

#include <string>

#include "dos/files.h"
#include "edition_b/record_file.h"
#include "tests/support/fault_files.h"
#include "tests/support/process.h"
#include "tests/support/reservations.h"

namespace haldup::testing {
namespace {

using edition_b::IoCode;
using edition_b::RecordFile;

// Bytes that differ from their neighbours for a long stretch.
std::string Ramp(size_t n) {
  std::string bytes(n, '\0');
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class RecordFileTest : public ::testing::Test {
 protected:
  TempDir dir_;
  FaultFiles host_{host::RealFileSystem()};
  dos::Files files_{host_};
};

TEST_F(RecordFileTest, OneByteReadsFollowSeeksAndEndWith100AtTheFirstMissingByte) {
  constexpr uint32_t kEdge = dos::BufferedFile::kSize;  // where a read ahead ends
  const size_t n = 3 * kEdge + 17;  // ends inside a read ahead
  const std::string bytes = Ramp(n);
  WriteFile(dir_ / "f", bytes);
  RecordFile f(files_);
  ASSERT_EQ(f.Open(dir_ / "f", 1), 0);
  // Back and forth across the edges of what is read ahead, as the halving rows do.
  for (uint32_t at : {0u, kEdge - 6, 10u, 2 * kEdge - 1, kEdge, static_cast<uint32_t>(n - 3)}) {
    SCOPED_TRACE(at);
    ASSERT_EQ(f.Seek(at), 0);
    for (uint32_t i = at; i < at + 3; ++i) {
      uint8_t b = 0;
      ASSERT_EQ(f.Read(&b), 0);
      EXPECT_EQ(b, static_cast<uint8_t>(bytes[i]));
    }
  }
  uint8_t b = 0;
  EXPECT_EQ(f.Read(&b), edition_b::kShortRead);
  // Past the end a seek is no error, the read is.
  EXPECT_EQ(f.Seek(0xFFFFFFF0u), 0);
  EXPECT_EQ(f.Read(&b), edition_b::kShortRead);
}

TEST_F(RecordFileTest, SizeCountsWholeRecordsAndAShortRecordReads100) {
  for (size_t length : {0u, 1078u, 1079u, 2200u}) {
    SCOPED_TRACE(length);
    WriteFile(dir_ / "f", Ramp(length));
    RecordFile f(files_);
    ASSERT_EQ(f.Open(dir_ / "f", 1079), 0);
    const RecordFile::RecordCount size = f.Size();
    ASSERT_EQ(size.code, 0);
    EXPECT_EQ(size.records, static_cast<int32_t>(length / 1079));
    uint8_t record[1079];
    EXPECT_EQ(f.Read(record), length >= 1079 ? 0 : edition_b::kShortRead);
    ASSERT_EQ(f.Close(), 0);
  }
}

// Flushed bytes are committed: on a file system without reservations they are
// on the host at once; where their space is reserved they may wait in the
// buffer below until the close. Reads through the file see them either way.
TEST_F(RecordFileTest, WritesLandWhereTheyArePositionedAndAreCommittedAtFlush) {
  for (Reservations::Mode mode : {Reservations::kRefused, Reservations::kGranted}) {
    SCOPED_TRACE(mode == Reservations::kRefused ? "without reservations" : "reserved");
    WriteFile(dir_ / "f", std::string(1079, 'h'));
    Reservations host(host::RealFileSystem(), mode);
    dos::Files files(host);
    RecordFile f(files);
    ASSERT_EQ(f.Open(dir_ / "f", 1), 0);
    ASSERT_EQ(f.Seek(1078), 0);
    const std::string row = Ramp(RecordFile::kUnit + 5);  // more than one unit
    for (char c : row) ASSERT_EQ(f.Write(reinterpret_cast<const uint8_t*>(&c)), 0);
    ASSERT_EQ(f.Flush(), 0);
    const std::string written = std::string(1078, 'h') + row;
    if (mode == Reservations::kRefused) {
      EXPECT_EQ(ReadFile(dir_ / "f"), written) << "before the close";
    }
    // Reading back after writing sees the written bytes.
    ASSERT_EQ(f.Seek(1080), 0);
    uint8_t b = 0;
    ASSERT_EQ(f.Read(&b), 0);
    EXPECT_EQ(b, static_cast<uint8_t>(row[2]));
    ASSERT_EQ(f.Close(), 0);
    EXPECT_EQ(ReadFile(dir_ / "f"), written);
  }
}

TEST_F(RecordFileTest, NameFailuresKeepTheirDosCodes) {
  RecordFile f(files_);
  EXPECT_EQ(f.Open(dir_ / "missing", 1), 2);
  EXPECT_EQ(f.Create(dir_ / "no-dir/f", 1079), 3);
  EXPECT_EQ(f.Open(dir_.path(), 1), 5);
  EXPECT_EQ(edition_b::DeleteFile(files_, dir_ / "missing"), 2);
  WriteFile(dir_ / "a", "a");
  WriteFile(dir_ / "b", "b");
  EXPECT_EQ(edition_b::RenameFile(files_, dir_ / "a", dir_ / "b"), 5);  // never replaces
}

// A failing host write, with the code that names the fault. On a file system
// without reservations it is met at the flush of its unit of output (a row):
// the file holds the units before it. Where the units' space is reserved,
// they reach the host later, at a flush once the buffer below is full or at
// the close: the call that makes the failing write reports it (every call
// before it succeeds), and the file holds what the writes before stored.
TEST_F(RecordFileTest, AFailedWriteSurfacesWhereItIsMadeWithItsCode) {
  struct Case {
    Fault fault;
    IoCode code;
  };
  const Case cases[] = {
      {Fault::kFullDisk, 101},
      {Fault::kWriteProtected, 150},
      {Fault::kNotReady, 152},
      {Fault::kGeneralFailure, 162},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    {
      Reservations disk(host::RealFileSystem(), Reservations::kRefused);
      FaultFiles host(disk);
      dos::Files files(host);
      // The second host write is the second row's.
      host.Add({Op::kWrite, 2, c.fault});
      RecordFile f(files);
      ASSERT_EQ(f.Create(dir_ / "t", 1), 0);
      const std::string rows = Ramp(200);
      for (int i = 0; i < 100; ++i) ASSERT_EQ(f.Write(reinterpret_cast<const uint8_t*>(&rows[i])), 0);
      ASSERT_EQ(f.Flush(), 0);
      for (int i = 100; i < 200; ++i) {
        ASSERT_EQ(f.Write(reinterpret_cast<const uint8_t*>(&rows[i])), 0);
      }
      EXPECT_EQ(f.Flush(), c.code);
      EXPECT_EQ(host.fired(), 1);
      const std::string left = ReadFile(dir_ / "t");
      EXPECT_EQ(left.substr(0, 100), rows.substr(0, 100));
      EXPECT_LT(left.size(), 200u);
    }
    {
      // 300 rows of 1000 bytes, reserved; the second host write fails,
      // whichever call makes it.
      Reservations disk(host::RealFileSystem(), Reservations::kGranted);
      FaultFiles host(disk);
      dos::Files files(host);
      host.Add({Op::kWrite, 2, c.fault});
      RecordFile f(files);
      ASSERT_EQ(f.Create(dir_ / "t", 1), 0);
      const std::string rows = Ramp(300 * 1000);
      IoCode code = 0;
      for (int row = 0; row < 300 && code == 0; ++row) {
        ASSERT_EQ(f.WriteBytes(reinterpret_cast<const uint8_t*>(rows.data()) + row * 1000, 1000), 0);
        code = f.Flush();
        EXPECT_EQ(code != 0, host.fired() == 1) << "row " << row << ": the flush that made the failing write reports it";
      }
      const IoCode closed = f.Close();
      if (code == 0) {
        code = closed;
      }
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(host.fired(), 1);
      const std::string left = ReadFile(dir_ / "t");
      EXPECT_GT(left.size(), 0u) << "the first host write stored nothing";
      EXPECT_LT(left.size(), rows.size());
      EXPECT_TRUE(left == rows.substr(0, left.size())) << "the file holds other bytes than the first rows";
    }
  }
}

TEST_F(RecordFileTest, DeviceFailuresOfOtherCallsMapTo150AndUp) {
  struct Case {
    Op op;
    Fault fault;
    IoCode code;
  };
  const Case cases[] = {
      {Op::kOpen, Fault::kWriteProtected, 150},
      {Op::kRead, Fault::kNotReady, 152},
      {Op::kRead, Fault::kGeneralFailure, 162},
      {Op::kSize, Fault::kGeneralFailure, 162},
  };
  WriteFile(dir_ / "f", Ramp(5000));
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    FaultFiles host(host::RealFileSystem());
    dos::Files files(host);
    host.Add({c.op, 1, c.fault});
    RecordFile f(files);
    IoCode code = f.Open(dir_ / "f", 1);
    if (code == 0 && c.op == Op::kSize) {
      code = f.Size().code;
    } else if (code == 0) {
      uint8_t b = 0;
      code = f.Read(&b);
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(host.fired(), 1);
  }
}

}  // namespace
}  // namespace haldup::testing
