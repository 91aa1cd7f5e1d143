// Each edition in-process, with a counting operator new: between the end
// of start-up (the run's buffers made, the run's turn taken) and the end of
// the run, through halvings and doublings of several passes and failing runs,
// the run allocates nothing. The host's doubles allocate as they please: their
// calls do not count, since their memory is theirs and not the run's.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files_wrapper.h"
#include "tests/run_memory/counting_new.h"
#include "tests/run_memory/edition_rows.h"
#include "tests/support/bmp.h"
#include "tests/support/fake_console.h"
#include "tests/support/memory_files.h"

namespace haldup::testing {
namespace {

using counting_new::Paused;
using run_memory::Ends;

// The files, whose calls do not count. Start-up ends where the run takes its
// turn on its names: every buffer of the run is made before that.
class UncountedFiles final : public host::FileSystemWrapper {
 public:
  explicit UncountedFiles(host::FileSystem& files) : FileSystemWrapper(files) {}

  host::Result LockRun(std::string_view source, std::string_view target, std::string_view temp) override {
    counting_new::OpenWindow();
    Paused paused;
    return FileSystemWrapper::LockRun(source, target, temp);
  }
  host::Result Open(std::string_view name, host::OpenOf of) override {
    Paused paused;
    return FileSystemWrapper::Open(name, of);
  }
  host::Result Create(std::string_view name, host::NewFile kind) override {
    Paused paused;
    return FileSystemWrapper::Create(name, kind);
  }
  host::Result OpenOrCreate(std::string_view name, host::NewFile kind) override {
    Paused paused;
    return FileSystemWrapper::OpenOrCreate(name, kind);
  }
  host::Result Read(int fd, void* buffer, size_t n) override {
    Paused paused;
    return FileSystemWrapper::Read(fd, buffer, n);
  }
  host::Result Write(int fd, const void* buffer, size_t n) override {
    Paused paused;
    return FileSystemWrapper::Write(fd, buffer, n);
  }
  host::Result Seek(int fd, uint64_t offset) override {
    Paused paused;
    return FileSystemWrapper::Seek(fd, offset);
  }
  host::Result Size(int fd) override {
    Paused paused;
    return FileSystemWrapper::Size(fd);
  }
  host::Result Close(int fd) override {
    Paused paused;
    return FileSystemWrapper::Close(fd);
  }
  host::Result Remove(std::string_view name) override {
    Paused paused;
    return FileSystemWrapper::Remove(name);
  }
  host::Result RenameNoReplace(std::string_view from, std::string_view to) override {
    Paused paused;
    return FileSystemWrapper::RenameNoReplace(from, to);
  }
  bool SameName(std::string_view a, std::string_view b) override {
    Paused paused;
    return FileSystemWrapper::SameName(a, b);
  }
  host::Result Stat(std::string_view name, host::FileInfo* info) override {
    Paused paused;
    return FileSystemWrapper::Stat(name, info);
  }
  host::Result Reserve(int fd, uint64_t offset, uint64_t length) override {
    Paused paused;
    return FileSystemWrapper::Reserve(fd, offset, length);
  }
  host::Result Truncate(int fd, uint64_t length) override {
    Paused paused;
    return FileSystemWrapper::Truncate(fd, length);
  }
  host::Result Unlock(int64_t lock) override {
    Paused paused;
    return FileSystemWrapper::Unlock(lock);
  }
  host::Result ResolveLink(std::string_view name, std::span<char> file) override {
    Paused paused;
    return FileSystemWrapper::ResolveLink(name, file);
  }
};

// The console, whose calls do not count either.
class UncountedConsole final : public host::Console {
 public:
  FakeConsole shown;

  void Out(std::string_view text) override {
    Paused paused;
    shown.Out(text);
  }
  void Err(std::string_view text) override {
    Paused paused;
    shown.Err(text);
  }
  bool HasTerminal() override { return shown.HasTerminal(); }
  void Screen(std::span<const host::ScreenOp> ops) override {
    Paused paused;
    shown.Screen(ops);
  }
  int64_t Now() override {
    Paused paused;
    return shown.Now();
  }
  int TerminalWidth() override { return shown.TerminalWidth(); }
  void DiscardInput() override { shown.DiscardInput(); }
  void CatchBreak() override { shown.CatchBreak(); }
  bool TakeBreak() override { return shown.TakeBreak(); }
};

struct RunCase {
  const char* what;
  const char* operation;
  int width, height;
  uint64_t room;  // the disk's room beside the source; 0: as much as a run needs
  Ends ends;
};
// Names longer than any string keeps without the heap, so that a name copied
// into a string would show.
constexpr std::string_view kFolder = "pictures-of-the-week";
constexpr std::string_view kSource = "pictures-of-the-week/the-source-image.bmp";
constexpr std::string_view kTarget = "pictures-of-the-week/the-target-image.bmp";

TEST(RunMemory, NoAllocationBetweenStartUpAndTheEndOfARun) {
  const RunCase cases[] = {
      {"three halvings", "/3", 64, 32, 0, Ends::kDone},
      {"three doublings", "*3", 8, 4, 0, Ends::kDone},
      {"the size message in pass 2", "/3", 8, 6, 0, Ends::kMessage},
      // Room for the header block and half of the rows.
      {"a full disk in pass 1's rows", "/1", 64, 32, 1079 + 256, Ends::kFailed},
  };
  for (const run_memory::EditionRow& edition : run_memory::kEditionRows) {
    for (const RunCase& c : cases) {
      SCOPED_TRACE(std::string(edition.name) + ": " + c.what);
      MemoryFiles disk;
      disk.AddDirectory(std::string(kFolder));
      const std::string source = MakeBmp(c.width, c.height);
      disk.Put(std::string(kSource), source);
      if (c.room != 0) disk.capacity = source.size() + c.room;
      UncountedFiles files(disk);
      UncountedConsole console;
      dos::Platform platform{files, console};
      const std::string_view args[] = {c.operation, kSource, kTarget};
      const int status = edition.run(platform, args);
      const bool started = counting_new::WindowOpen();
      counting_new::CloseWindow();
      ASSERT_TRUE(started) << "the run took its turn";
      EXPECT_EQ(counting_new::Counted(), 0u) << "the first allocation: "
                                             << (counting_new::Counted() ? counting_new::CountedSize(0) : 0)
                                             << " bytes";
      // The run went the way the case says.
      const std::string shown = console.shown.out + console.shown.terminal;
      EXPECT_EQ(shown.find("impossible") != std::string::npos, c.ends == Ends::kMessage) << shown;
      EXPECT_EQ(edition.failed(status, shown), c.ends == Ends::kFailed) << shown;
      // A failed run leaves what it wrote under the target name too.
      EXPECT_EQ(disk.Exists(std::string(kTarget)), c.ends != Ends::kMessage);
    }
  }
}

// The window sees what a run would allocate: the test is no empty one.
TEST(RunMemory, TheWindowCountsAnAllocationOfTheRun) {
  MemoryFiles disk;
  UncountedFiles files(disk);
  files.LockRun("", "", "x.tmp");
  static char* volatile kept;  // an allocation the compiler cannot drop
  kept = new char[100];
  counting_new::CloseWindow();
  delete[] kept;
  EXPECT_EQ(counting_new::Counted(), 1u);
}

}  // namespace
}  // namespace haldup::testing
