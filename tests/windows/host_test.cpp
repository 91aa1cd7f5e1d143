// The Windows host under the DOS file services, in-process: the DOS codes the
// Win32 errors become, the read-only attribute, the rename that never
// replaces, the device and pipe names that are no files, the file's identity,
// and names held in the console's code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dos/error.h"
#include "dos/files.h"
#include "host/files.h"
#include "host/files_wrapper.h"
#include "host/windows_errors.h"
#include "host/windows_names.h"
#include "tests/support/process.h"
#include "tests/support/resolved_name.h"

namespace haldup::testing {
namespace {

using dos::DosError;

class WindowsHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(::SetCurrentDirectoryA(dir_.path().c_str()));
    WriteFile("a.bmp", "image");
    ASSERT_TRUE(::CreateDirectoryA("sub", nullptr));
    WriteFile("ro.bmp", "keep");
    ASSERT_TRUE(::SetFileAttributesA("ro.bmp", FILE_ATTRIBUTE_READONLY));
  }
  void TearDown() override { ::SetCurrentDirectoryA(home_.c_str()); }

  std::string home_ = [] {
    char here[MAX_PATH];
    DWORD n = ::GetCurrentDirectoryA(MAX_PATH, here);
    return std::string(here, n);
  }();
  TempDir dir_;
  dos::Files files_{host::RealFileSystem()};
};

// Each Win32 error as the DOS code a user sees: the file errors below 20 are
// DOS's own numbers, the newer spellings of the same faults take theirs, a
// device's faults keep their own device error (20 to 30), and what no DOS
// code names is a general failure (31).
TEST(WindowsErrors, EachWin32ErrorIsTheDosCodeOfItsFault) {
  struct Case {
    unsigned long win32;
    int dos;
  } cases[] = {
      {ERROR_SUCCESS, 0},
      {ERROR_FILE_NOT_FOUND, 2},       {ERROR_INVALID_NAME, 2},
      {ERROR_PATH_NOT_FOUND, 3},       {ERROR_INVALID_DRIVE, 3},         {ERROR_BAD_PATHNAME, 3},
      {ERROR_DIRECTORY, 3},            {ERROR_FILENAME_EXCED_RANGE, 3},  {ERROR_BAD_NETPATH, 3},
      {ERROR_BAD_NET_NAME, 3},         {ERROR_CANT_RESOLVE_FILENAME, 3}, {ERROR_CANT_ACCESS_FILE, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4},
      {ERROR_ACCESS_DENIED, 5},        {ERROR_SHARING_VIOLATION, 5},     {ERROR_LOCK_VIOLATION, 5},
      {ERROR_CANNOT_MAKE, 5},          {ERROR_DIR_NOT_EMPTY, 5},         {ERROR_PRIVILEGE_NOT_HELD, 5},
      {ERROR_DELETE_PENDING, 5},       {ERROR_FILE_EXISTS, 5},           {ERROR_ALREADY_EXISTS, 5},
      {ERROR_DISK_FULL, 5},            {ERROR_HANDLE_DISK_FULL, 5},
      {ERROR_INVALID_HANDLE, 6},
      {ERROR_NOT_ENOUGH_MEMORY, 8},    {ERROR_OUTOFMEMORY, 8},           {ERROR_NO_SYSTEM_RESOURCES, 8},
      {ERROR_NOT_SAME_DEVICE, 17},
      {ERROR_WRITE_PROTECT, 19},       {ERROR_BAD_UNIT, 20},
      {ERROR_NOT_READY, 21},           {ERROR_DEV_NOT_EXIST, 21},        {ERROR_BAD_COMMAND, 22},
      {ERROR_CRC, 23},                 {ERROR_BAD_LENGTH, 24},           {ERROR_SEEK, 25},
      {ERROR_NOT_DOS_DISK, 26},        {ERROR_SECTOR_NOT_FOUND, 27},     {ERROR_OUT_OF_PAPER, 28},
      {ERROR_WRITE_FAULT, 29},         {ERROR_READ_FAULT, 30},
      {ERROR_GEN_FAILURE, 31},         {ERROR_IO_DEVICE, 31},
      {ERROR_NOT_SUPPORTED, 31},       {ERROR_INVALID_PARAMETER, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.win32);
    EXPECT_EQ(static_cast<int>(dos::FromFailure(host::windows::FailureOf(c.win32))), c.dos);
  }
}

TEST_F(WindowsHost, OpenAndCreateFailWithDosCodes) {
  struct {
    std::string name;
    bool create;
    DosError error;
  } cases[] = {
      {"missing.bmp", false, DosError::kFileNotFound},
      {"sub\\missing.bmp", false, DosError::kFileNotFound},
      {"nodir\\a.bmp", false, DosError::kPathNotFound},
      {"nodir/a.bmp", true, DosError::kPathNotFound},
      {"a.bmp\\x.bmp", false, DosError::kPathNotFound},  // a file where a directory is expected
      {"ro.bmp", false, DosError::kAccessDenied},
      {"ro.bmp", true, DosError::kAccessDenied},
      {"sub", false, DosError::kAccessDenied},
      {"sub", true, DosError::kAccessDenied},
      {"\\\\.\\pipe\\haldup-none", false, DosError::kAccessDenied},  // a pipe is refused at open
      {"\\\\.\\pipe\\haldup-none", true, DosError::kAccessDenied},
      // No file can bear a quotation mark: the name is simply missing.
      {"\"a.bmp\"", false, DosError::kFileNotFound},
      {std::string(300, 'n'), false, DosError::kPathNotFound},  // too long for the path
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dos::Opened opened = c.create ? files_.Create(c.name) : files_.Open(c.name);
    EXPECT_EQ(opened.error, c.error);
    if (opened.handle != dos::kNoHandle) files_.Close(opened.handle);
  }
  EXPECT_EQ(ReadFile("ro.bmp"), "keep");
}

TEST_F(WindowsHost, RenameNeverReplacesAndDeleteKeepsWhatIsNoFile) {
  WriteFile("b.bmp", "other");
  EXPECT_EQ(files_.Rename("a.bmp", "b.bmp"), DosError::kAccessDenied);
  EXPECT_EQ(ReadFile("a.bmp"), "image");
  EXPECT_EQ(ReadFile("b.bmp"), "other");
  EXPECT_EQ(files_.Rename("a.bmp", "sub/c.bmp"), DosError::kNone);
  EXPECT_EQ(ReadFile("sub\\c.bmp"), "image");
  EXPECT_EQ(files_.Rename("missing.bmp", "d.bmp"), DosError::kFileNotFound);
  EXPECT_EQ(files_.Rename("b.bmp", "nodir\\d.bmp"), DosError::kPathNotFound);

  EXPECT_EQ(files_.Delete("ro.bmp"), DosError::kAccessDenied);
  EXPECT_EQ(files_.Delete("sub"), DosError::kAccessDenied);
  // The device names are no files in any folder and with any extension.
  for (const char* device : {"NUL", "nul.tmp", "sub\\CON", "COM1.bmp", "\\\\.\\pipe\\haldup-none"}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(files_.Delete(device), DosError::kAccessDenied);
    EXPECT_EQ(files_.Rename(device, "moved.bmp"), DosError::kAccessDenied);
  }
  EXPECT_EQ(files_.Delete("b.bmp"), DosError::kNone);
  EXPECT_FALSE(FileExists("b.bmp"));
  EXPECT_EQ(ReadFile("ro.bmp"), "keep");
}

// The names that Windows opens as one file, decided by their text before
// any of them exists: the full paths after Windows' normalisation, ignoring
// case; a \\?\ path as it stands; a stream with its file; a device in any
// spelling; a folder by its short alias.
TEST_F(WindowsHost, NamesWindowsOpensAsOneFileAreOneWhetherOrNotTheyExist) {
  ASSERT_TRUE(::CreateDirectoryA("longfolder", nullptr));
  char alias[MAX_PATH];
  const DWORD length = ::GetShortPathNameA("longfolder", alias, MAX_PATH);
  ASSERT_GT(length, 0u);
  const std::string folder_alias(alias, length);
  const std::string here = dir_.path();
  struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"half.tmp", "HALF.TMP", true},
      {"caf\x82.tmp", "CAF\x90.TMP", true},  // e acute in either case, code page 437
      {"half.tmp", "half.tmp.", true},
      {"half.tmp", "half.tmp . .", true},
      {"half.tmp", "sub\\..\\.\\half.tmp", true},
      {"sub/half.tmp", "SUB\\half.tmp", true},
      {here + "\\half.tmp", "half.tmp", true},
      {folder_alias + "\\x.tmp", "longfolder/X.tmp", true},
      // Streams go with their file: writing one, deleting the file ends them all.
      {"half.tmp", "half.tmp:x", true},
      {"half.tmp", "HALF.TMP::$DATA", true},
      {"out.bmp:x", "out.bmp:y", true},
      // The namespace of Windows' file system, as it stands.
      {"\\\\?\\" + here + "\\half.tmp", "half.TMP", true},
      {"\\\\.\\" + here + "\\half.tmp", "half.tmp", true},
      {"\\\\?\\UNC\\server\\share\\x.bmp", "\\\\server\\share\\X.BMP", true},
      {"\\\\?\\" + here + "\\half.tmp.", "half.tmp", false},  // a name with a dot at its end
      {"\\\\?\\" + here + "\\sub\\..\\half.tmp", "half.tmp", false},  // a folder named ".."
      // Devices: one whatever the folder, extension and case.
      {"NUL", "\\\\.\\nul", true},
      {"nul.tmp", "sub\\Nul.bmp", true},
      {"\\\\?\\pipe\\x", "//./PIPE/X", true},
      {"NUL", "CON", false},
      {"half.tmp", "half.tm", false},
      {"half.tmp", "sub\\half.tmp", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " and " + c.b);
    EXPECT_EQ(files_.SameFile(c.a, c.b), c.same);
    EXPECT_EQ(files_.SameFile(c.b, c.a), c.same);
  }
}

// What Wine cannot show: on NTFS a file's data stream (f::$DATA) and every
// stream made on it are that file, with its identity, whatever name the file
// is reached by; Wine makes a file of its own for each such name. This double
// plays NTFS's streams over the real host, for the streams it is told exist.
class NtfsStreams final : public host::FileSystemWrapper {
 public:
  NtfsStreams(host::FileSystem& real, std::vector<std::string> made) : FileSystemWrapper(real), made_(std::move(made)) {}
  host::Result Stat(std::string_view name, host::FileInfo* info) override {
    const size_t last = name.find_last_of("\\/");
    const size_t colon = name.find(':', last == std::string::npos ? 0 : last + 1);
    if (colon == std::string::npos) return FileSystemWrapper::Stat(name, info);
    const std::string stream(name.substr(colon));
    host::Result r = FileSystemWrapper::Stat(name.substr(0, colon), info);
    if (stream != "::$DATA" && std::find(made_.begin(), made_.end(), stream) == made_.end()) *info = {};
    return r;
  }

 private:
  std::vector<std::string> made_;
};

TEST_F(WindowsHost, AStreamOfAFileReachedByAnotherNameIsThatFile) {
  ASSERT_TRUE(::CreateHardLinkA("other.bmp", "a.bmp", nullptr));
  NtfsStreams ntfs(host::RealFileSystem(), {":x"});
  dos::Files files(ntfs);
  EXPECT_TRUE(files.SameFile("a.bmp", "OTHER.bmp::$DATA"));
  EXPECT_TRUE(files.SameFile("other.bmp:x", "a.bmp::$DATA"));
  EXPECT_FALSE(files.SameFile("other.bmp:y", "a.bmp"));  // no such stream yet
  EXPECT_FALSE(files.SameFile("ro.bmp:x", "a.bmp"));
}

TEST_F(WindowsHost, TheSameFileByItsIdentityNotItsName) {
  EXPECT_TRUE(files_.SameFile("a.bmp", "A.BMP"));
  EXPECT_TRUE(files_.SameFile("a.bmp", ".\\a.bmp"));
  EXPECT_TRUE(files_.SameFile("a.bmp", "sub/../a.bmp"));
  EXPECT_TRUE(files_.SameFile("a.bmp", dir_.path() + "\\a.bmp"));
  EXPECT_FALSE(files_.SameFile("a.bmp", "ro.bmp"));
  EXPECT_FALSE(files_.SameFile("a.bmp", "missing.bmp"));
  // A device is one whatever the folder and extension; two devices are two.
  EXPECT_TRUE(files_.SameFile("NUL", "sub\\nul.tmp"));
  EXPECT_FALSE(files_.SameFile("NUL", "CON"));
  EXPECT_FALSE(files_.SameFile("NUL", "a.bmp"));
}

TEST_F(WindowsHost, AWriteLandsAndReservedSpaceLeavesTheLengthAsWritten) {
  dos::Opened out = files_.Create("out.bmp");
  ASSERT_EQ(out.error, DosError::kNone);
  const std::string bytes(100000, 'x');
  EXPECT_EQ(files_.Write(out.handle, bytes.data(), 100000).count, 100000u);
  EXPECT_TRUE(files_.Commit(out.handle).ok());
  EXPECT_EQ(files_.Seek(out.handle, 10), DosError::kNone);
  EXPECT_EQ(files_.Write(out.handle, "yy", 2).count, 2u);
  EXPECT_TRUE(files_.Close(out.handle).ok());
  std::string expected = bytes;
  expected.replace(10, 2, "yy");
  EXPECT_TRUE(ReadFile("out.bmp") == expected);

  // The host on its own: space held ahead does not change the length.
  host::FileSystem& real = host::RealFileSystem();
  host::Result fd = real.OpenOrCreate("held.bmp", host::NewFile::kNormal);
  ASSERT_TRUE(fd.ok());
  const int h = static_cast<int>(fd.count);
  EXPECT_EQ(real.Write(h, "abc", 3).count, 3);
  host::Result reserved = real.Reserve(h, 3, 1 << 20);
  if (reserved.ok()) {
    EXPECT_EQ(real.Size(h).count, 3);
    EXPECT_TRUE(real.Truncate(h, 3).ok());
  } else {
    EXPECT_EQ(reserved.error, host::Failure::kNotSupported);
  }
  EXPECT_EQ(real.Size(h).count, 3);
  EXPECT_TRUE(real.Close(h).ok());
  EXPECT_EQ(ReadFile("held.bmp"), "abc");
}

TEST_F(WindowsHost, NamesAreBytesInTheConsolesCodePage) {
  // The same byte names the same file, and the file system holds the
  // character that the byte stands for in the code page.
  const std::string name = "caf\x82.bmp";
  const std::wstring wide = host::windows::Wide(name);
  ASSERT_EQ(wide.size(), 8u);
  EXPECT_EQ(host::windows::Narrow(wide), name);
  dos::Opened out = files_.Create(name);
  ASSERT_EQ(out.error, DosError::kNone);
  files_.Close(out.handle);
  EXPECT_NE(::GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(files_.Delete(name), DosError::kNone);
}

TEST_F(WindowsHost, ANameLockIsOneForEverySpellingAndWaitsForItsHolder) {
  host::FileSystem& real = host::RealFileSystem();
  host::Result held = real.LockName("out.tmp");
  ASSERT_TRUE(held.ok());
  std::atomic<bool> taken{false};
  std::thread other([&] {
    host::Result second = real.LockName("sub\\..\\.\\OUT.TMP. ");  // its trailing dot and blank dropped
    taken = true;
    if (second.ok()) real.Unlock(second.count);
  });
  // Another name in the same directory is another lock.
  host::Result apart = real.LockName("other.tmp");
  ASSERT_TRUE(apart.ok());
  EXPECT_TRUE(real.Unlock(apart.count).ok());
  ::Sleep(200);
  EXPECT_FALSE(taken) << "the second spelling got the lock while it was held";
  EXPECT_TRUE(real.Unlock(held.count).ok());
  other.join();
  EXPECT_TRUE(taken);
  // A lock in a directory that does not exist is refused, and the run goes on
  // unlocked.
  EXPECT_FALSE(real.LockName("nodir\\out.tmp").ok());
}

// Runs whose targets are one file take turns though their temp names differ
// (s.bmp and .\\S.BMP give s.tmp and .tmp), and two runs that each hold
// one of the other's names never wait for each other.
TEST_F(WindowsHost, RunsOnOneTargetUnderTwoSpellingsTakeTurns) {
  host::FileSystem& real = host::RealFileSystem();
  host::Result held = real.LockRun("", "s.bmp", "s.tmp");
  ASSERT_TRUE(held.ok());
  std::atomic<bool> taken{false};
  std::thread other([&] {
    host::Result second = real.LockRun("", ".\\S.BMP", ".tmp");
    taken = true;
    if (second.ok()) real.Unlock(second.count);
  });
  // A run on other names goes on at once.
  host::Result apart = real.LockRun("", "t.bmp", "t.tmp");
  ASSERT_TRUE(apart.ok());
  EXPECT_TRUE(real.Unlock(apart.count).ok());
  ::Sleep(200);
  EXPECT_FALSE(taken) << "a run on the same target under another spelling went on";
  EXPECT_TRUE(real.Unlock(held.count).ok());
  other.join();
  EXPECT_TRUE(taken);

  // Crossed names: each run's target is the other's temp name.
  std::atomic<int> done{0};
  auto run = [&](const char* target, const char* temp) {
    for (int i = 0; i < 200; ++i) {
      host::Result turn = real.LockRun("", target, temp);
      if (turn.ok()) real.Unlock(turn.count);
    }
    ++done;
  };
  std::thread one(run, "a.tmp", "b.tmp");
  std::thread two(run, "b.tmp", "a.tmp");
  one.join();
  two.join();
  EXPECT_EQ(done, 2);
}

TEST_F(WindowsHost, AFileWithOtherNamesIsDeletedByItsNameAlone) {
  ASSERT_TRUE(::CreateHardLinkA("b.bmp", "a.bmp", nullptr));
  host::FileInfo info;
  ASSERT_TRUE(host::RealFileSystem().Stat("b.bmp", &info).ok());
  ASSERT_TRUE(info.has_identity);
  EXPECT_EQ(info.links, 2u);
  EXPECT_TRUE(files_.IsLink("b.bmp"));
  EXPECT_EQ(files_.DeleteLink("b.bmp"), DosError::kNone);
  EXPECT_FALSE(FileExists("b.bmp"));
  EXPECT_EQ(ReadFile("a.bmp"), "image");
  EXPECT_FALSE(files_.IsLink("a.bmp"));
}

TEST_F(WindowsHost, SymbolicLinksAreResolvedAndNeverCreatedThrough) {
  // Wine's CreateSymbolicLink reports success and makes nothing.
  const bool made = ::CreateSymbolicLinkA("link.bmp", "sub\\target.bmp", 0);
  const DWORD attributes = ::GetFileAttributesA("link.bmp");
  if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "this host makes no symbolic links";
  }
  std::string file;
  ASSERT_TRUE(testing::ResolveInto(host::RealFileSystem(), "link.bmp", &file).ok());
  EXPECT_EQ(file, ".\\sub\\target.bmp");
  // The link leads nowhere yet: nothing is created through it.
  EXPECT_EQ(files_.Create("link.bmp").error, DosError::kAccessDenied);
  EXPECT_FALSE(FileExists("sub\\target.bmp"));
  EXPECT_TRUE(files_.IsLink("link.bmp"));
}

TEST_F(WindowsHost, DisksByTheirDeviceNamesAreNeverOpenedForOutput) {
  for (const char* disk : {"\\\\.\\PhysicalDrive0", "//./C:"}) {
    SCOPED_TRACE(disk);
    host::FileInfo info;
    ASSERT_TRUE(host::RealFileSystem().Stat(disk, &info).ok());
    EXPECT_TRUE(info.is_block_device);
    EXPECT_EQ(files_.Create(disk).error, DosError::kAccessDenied);
    EXPECT_EQ(files_.Open(disk).error, DosError::kAccessDenied);
  }
}

TEST(WindowsNames, DevicesAndPipesAreKnownByTheirText) {
  using host::windows::KindOfName;
  using host::windows::NameKind;
  struct {
    const wchar_t* name;
    NameKind kind;
  } cases[] = {
      {L"a.bmp", NameKind::kFile},         {L"NUL", NameKind::kDevice},
      {L"nul.bmp", NameKind::kDevice},     {L"sub\\con", NameKind::kDevice},
      {L"c:aux.tmp", NameKind::kDevice},   {L"COM1", NameKind::kDevice},
      {L"LPT9.x", NameKind::kDevice},      {L"COM0", NameKind::kFile},
      {L"console.bmp", NameKind::kFile},   {L"nullity", NameKind::kFile},
      {L"\\\\.\\C:", NameKind::kDisk},     {L"//./PhysicalDrive0", NameKind::kDisk},
      {L"\\\\.\\COM1", NameKind::kDevice},
      {L"\\\\?\\C:\\a.bmp", NameKind::kFile}, {L"\\\\.\\pipe\\x", NameKind::kPipe},
      {L"//./PIPE/x", NameKind::kPipe},    {L"\\\\server\\pipe\\x", NameKind::kPipe},
      {L"\\\\server\\share\\a.bmp", NameKind::kFile},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KindOfName(c.name), c.kind) << std::string(c.name, c.name + wcslen(c.name));
  }
}

}  // namespace
}  // namespace haldup::testing
