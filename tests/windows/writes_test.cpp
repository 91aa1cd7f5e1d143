// Edition C's writes on a Windows host, in-process: how many host writes a
// run makes, and where a full disk is reported, on a volume that reserves
// disk space as NTFS does.
//
// Edition C settles every write it makes: the write reaches the file, or the
// disk space it needs is reserved, so that a full disk fails that very write
// (its failure place). Where space can be reserved, the rows then reach the
// file in large pieces; where it cannot, each row is written out by itself.
// Wine offers no FileAllocationInfo (SetFileInformationByHandle fails with
// ERROR_CALL_NOT_IMPLEMENTED), so under Wine edition C writes every row on its
// own; NTFS grants it. The double below plays NTFS's reservation over the
// real Windows host, so that the run takes the path it takes on Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "edition_c/edition_c.h"
#include "host/files_wrapper.h"
#include "tests/support/bmp.h"
#include "tests/support/fake_console.h"
#include "tests/support/fault_files.h"
#include "tests/support/process.h"
#include "tests/support/reservations.h"

namespace haldup::testing {
namespace {

// A volume that reserves as NTFS does (FileAllocationInfo): a file's
// allocation covers it from its start, a reservation asks for the allocation
// to reach offset + length and is refused (ENOSPC) when the volume's free
// space cannot hold the growth; a write past the allocation takes free space
// and stores only what fits (a full disk); setting the length gives back what
// lies beyond it. Writes are counted. Made with kNoReservations, it is the
// same volume as a file system without the call (FAT, or Wine) sees it.
class NtfsAllocation final : public host::FileSystemWrapper {
 public:
  enum Reserving { kReserves, kNoReservations };

  NtfsAllocation(host::FileSystem& real, uint64_t free, Reserving reserving = kReserves)
      : FileSystemWrapper(real), free_(free), reserves_(reserving == kReserves) {}

  int writes() const { return writes_; }

  host::Result Open(std::string_view name, host::OpenOf of) override {
    return Opened(FileSystemWrapper::Open(name, of));
  }
  host::Result Create(std::string_view name, host::NewFile kind) override {
    return Opened(FileSystemWrapper::Create(name, kind));
  }
  host::Result OpenOrCreate(std::string_view name, host::NewFile kind) override {
    return Opened(FileSystemWrapper::OpenOrCreate(name, kind));
  }

  host::Result Seek(int fd, uint64_t offset) override {
    host::Result r = FileSystemWrapper::Seek(fd, offset);
    if (r.ok()) files_[fd].position = offset;
    return r;
  }

  host::Result Write(int fd, const void* buffer, size_t n) override {
    ++writes_;
    File& f = files_[fd];
    const uint64_t end = f.position + n;
    if (end > f.allocation) {
      const uint64_t room = f.allocation + free_ > f.position ? f.allocation + free_ - f.position : 0;
      if (room < n) n = static_cast<size_t>(room);
      Grow(f, f.position + n);
    }
    host::Result r = FileSystemWrapper::Write(fd, buffer, n);
    if (r.count > 0) f.position += static_cast<uint64_t>(r.count);
    return r;
  }

  host::Result Reserve(int fd, uint64_t offset, uint64_t length) override {
    if (!reserves_) return host::Result{-1, host::Failure::kNotSupported};
    File& f = files_[fd];
    const uint64_t wanted = offset + length;
    if (wanted > f.allocation && wanted - f.allocation > free_) return host::Result{-1, host::Failure::kDiskFull};
    Grow(f, wanted);
    return host::Result{};
  }

  host::Result Truncate(int fd, uint64_t length) override {
    File& f = files_[fd];
    if (length < f.allocation) {
      free_ += f.allocation - length;
      f.allocation = length;
    }
    // The length itself is the real host's to set; the allocation it cannot
    // give back under Wine is this double's.
    FileSystemWrapper::Truncate(fd, length);
    return host::Result{};
  }

 private:
  struct File {
    uint64_t position = 0;
    uint64_t allocation = 0;
  };

  host::Result Opened(host::Result r) {
    if (!r.ok()) return r;
    const int fd = static_cast<int>(r.count);
    host::Result size = FileSystemWrapper::Size(fd);
    files_[fd] = File{0, size.ok() ? static_cast<uint64_t>(size.count) : 0};
    return r;
  }

  void Grow(File& f, uint64_t to) {
    if (to <= f.allocation) return;
    free_ -= to - f.allocation;
    f.allocation = to;
  }

  uint64_t free_;
  bool reserves_;
  int writes_ = 0;
  std::map<int, File> files_;
};

// Halving 4096 x 2048 once: 1024 rows of 2048 bytes, 2 MiB and its header.
constexpr int kWidth = 4096;
constexpr int kHeight = 2048;
constexpr uint64_t kResultBytes = 1078 + uint64_t{kWidth / 2} * (kHeight / 2);
constexpr uint64_t kPlenty = uint64_t{1} << 40;

struct Outcome {
  std::string screen;
  std::string result;
};

Outcome RunC(host::FileSystem& files, const std::string& folder) {
  FakeConsole console;
  dos::Platform platform{files, console};
  const std::vector<std::string> args = {"/1", folder + "\\in.bmp", folder + "\\out.bmp"};
  EXPECT_EQ(edition_c::Run(platform, args), 0);
  return Outcome{console.terminal, FileExists(folder + "\\out.bmp") ? ReadFile(folder + "\\out.bmp") : "(none)"};
}

TEST(WindowsWrites, EditionCWritesAsFewPiecesOnNtfsAsOnADiskThatReserves) {
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(kWidth, kHeight));

  // On a disk that reserves as Linux's do (fallocate): the path every run
  // on Linux takes.
  Reservations linux_like(host::RealFileSystem(), Reservations::kGranted);
  FaultFiles counted_linux(linux_like);
  const Outcome on_linux = RunC(counted_linux, dir.path());
  const int linux_writes = counted_linux.calls(Op::kWrite);

  NtfsAllocation ntfs(host::RealFileSystem(), kPlenty);
  const Outcome on_ntfs = RunC(ntfs, dir.path());

  // Without reservations, as under Wine: each row on its own.
  NtfsAllocation wine_like(host::RealFileSystem(), kPlenty, NtfsAllocation::kNoReservations);
  const Outcome on_wine = RunC(wine_like, dir.path());

  EXPECT_EQ(on_ntfs.screen, on_linux.screen);
  EXPECT_EQ(on_wine.screen, on_linux.screen);
  EXPECT_TRUE(on_ntfs.result == on_linux.result && on_wine.result == on_linux.result) << "the results differ";
  EXPECT_EQ(on_linux.result.size(), kResultBytes);
  EXPECT_EQ(ntfs.writes(), linux_writes);
  // A few large pieces: far fewer writes than rows.
  EXPECT_LT(linux_writes, 64) << "writes on a disk that reserves";
  EXPECT_GE(wine_like.writes(), kHeight / 2) << "writes without reservations";
  std::printf("host writes of edition C halving %d x %d: %d reserving as Linux, %d as NTFS, %d without reservations\n",
              kWidth, kHeight, linux_writes, ntfs.writes(), wine_like.writes());
}

// A volume that fills up during the rows: the failure is reported where a
// full disk is reported on every host, by the row's write, and the target
// keeps what reached it before.
TEST(WindowsWrites, AFullNtfsVolumeIsReportedAtTheRowThatMeetsIt) {
  TempDir dir;
  WriteFile(dir / "in.bmp", MakeBmp(kWidth, kHeight));
  // Room for the header and 100 rows, and not much more.
  const uint64_t free = 1078 + uint64_t{kWidth / 2} * 100 + 100;
  NtfsAllocation ntfs(host::RealFileSystem(), free);
  const Outcome on_ntfs = RunC(ntfs, dir.path());

  // The same full volume without reservations: each row is written out by
  // itself, and the write of row 101 stores what fits.
  NtfsAllocation unreserved(host::RealFileSystem(), free, NtfsAllocation::kNoReservations);
  TempDir other;
  WriteFile(other / "in.bmp", MakeBmp(kWidth, kHeight));
  const Outcome without = RunC(unreserved, other.path());
  EXPECT_GT(unreserved.writes(), 100);

  const size_t report = on_ntfs.screen.find("Error 61  at pgm-ctr: ");
  ASSERT_NE(report, std::string::npos) << on_ntfs.screen;
  EXPECT_EQ(on_ntfs.screen, without.screen);
  // The target holds its header and the 100 rows that had room.
  EXPECT_EQ(on_ntfs.result.substr(0, 1078 + (kWidth / 2) * 100), without.result.substr(0, 1078 + (kWidth / 2) * 100));
}

}  // namespace
}  // namespace haldup::testing
