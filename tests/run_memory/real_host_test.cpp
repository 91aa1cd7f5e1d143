// Each edition on the real POSIX host: its files in a folder of their own,
// with the run's turn taken there (a slot of the lock place, or the folder's
// own lock), and the program's console over the real one (a terminal for the
// screen, standard output apart). Between the end of start-up (the moment
// the run asks for its turn) and the end of the run, through halvings and
// doublings of several passes, a link as the target, a missing folder and
// failing runs, nothing is allocated: neither by the run nor by the host's
// file and console calls, which count here (the turn itself included).
//
// Each run is made in a child of this program that the terminal belongs to;
// the child reports what it counted through a pipe.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/files_wrapper.h"
#include "host/holding_console.h"
#include "tests/run_memory/counting_new.h"
#include "tests/run_memory/edition_rows.h"
#include "tests/support/bmp.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace haldup::testing {
namespace {

using run_memory::Ends;

// The real files, unchanged, but for the window: start-up ends where the run
// asks for its turn, and from there on every call counts.
class WindowAtTheTurn final : public host::FileSystemWrapper {
 public:
  explicit WindowAtTheTurn(host::FileSystem& files) : FileSystemWrapper(files) {}

  host::Result LockRun(std::string_view source, std::string_view target, std::string_view temp) override {
    counting_new::OpenWindow();
    return FileSystemWrapper::LockRun(source, target, temp);
  }
};

// What the child counted, as it writes it to the pipe.
struct Counted {
  int status = -1;
  bool window_opened = false;
  uint64_t allocations = 0;
  size_t first_size = 0;
};

// Names longer than any string keeps without the heap, so that a name copied
// into a string would show.
const std::string kFolder = "pictures-of-the-week";
const std::string kSource = kFolder + "/the-source-image.bmp";
const std::string kTarget = kFolder + "/the-target-image.bmp";

struct RunCase {
  const char* what;
  const char* operation;
  int width, height;
  mode_t folder_mode = 0700;  // 0700: a slot of the lock place; 0777: the folder's own lock
  std::string target = kTarget;
  Ends ends = Ends::kDone;
  bool target_after = true;  // a file (or link) under the target name after the run
  // The largest file the run may write (the file-size limit: a full disk
  // beyond it), 0 for none.
  rlim_t file_size = 0;
  std::function<void(const TempDir&)> more = [](const TempDir&) {};
};

TEST(RunMemoryOnTheRealHost, NoAllocationBetweenStartUpAndTheEndOfARun) {
  const RunCase cases[] = {
      {.what = "three halvings", .operation = "/3", .width = 64, .height = 32},
      {.what = "three doublings, in a folder others may write", .operation = "*3", .width = 8, .height = 4,
       .folder_mode = 0777},
      {.what = "the size message in pass 2", .operation = "/3", .width = 8, .height = 6, .ends = Ends::kMessage,
       .target_after = false},
      // Room for the header block and half of the rows.
      {.what = "a full disk in pass 1's rows", .operation = "/1", .width = 64, .height = 32,
       .ends = Ends::kFailed, .file_size = 1079 + 256},
      {.what = "a read-only target", .operation = "/1", .width = 32, .height = 8, .ends = Ends::kFailed,
       .more =
           [](const TempDir& dir) {
             WriteFile(dir / kTarget, "read-only");
             ::chmod((dir / kTarget).c_str(), 0444);
           }},
      {.what = "a target that is a link to a file of another folder", .operation = "/2", .width = 32,
       .height = 16, .target = kFolder + "/the-link-to-the-target.bmp",
       .more =
           [](const TempDir& dir) {
             ::mkdir((dir / "elsewhere-in-the-tree").c_str(), 0700);
             ASSERT_EQ(::symlink("../elsewhere-in-the-tree/the-linked-target.bmp",
                                 (dir / kFolder + "/the-link-to-the-target.bmp").c_str()),
                       0);
           }},
      {.what = "a target in a folder that is missing", .operation = "/1", .width = 32, .height = 8,
       .target = kFolder + "/not-made-yet/the-target.bmp", .ends = Ends::kFailed, .target_after = false},
  };
  for (const run_memory::EditionRow& edition : run_memory::kEditionRows) {
    for (const RunCase& c : cases) {
      SCOPED_TRACE(std::string(edition.name) + ": " + c.what);
      TempDir dir;
      ASSERT_EQ(::mkdir((dir / kFolder).c_str(), c.folder_mode), 0);
      ::chmod((dir / kFolder).c_str(), c.folder_mode);
      WriteFile(dir / kSource, MakeBmp(c.width, c.height));
      c.more(dir);
      int report[2];
      ASSERT_EQ(::pipe(report), 0);
      TerminalOptions terminal;
      terminal.cwd = dir.path();
      terminal.stdout_apart = true;
      terminal.timeout_ms = 60000;
      const TerminalRun shown = RunInTerminal(
          [&] {
            if (c.file_size != 0) {
              const struct rlimit limit = {c.file_size, c.file_size};
              ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            WindowAtTheTurn files(host::RealFileSystem());
            dos::Platform platform{files, host::ProgramConsole()};
            const std::string_view args[] = {c.operation, kSource, c.target};
            Counted counted;
            counted.status = edition.run(platform, args);
            counted.window_opened = counting_new::WindowOpen();
            counting_new::CloseWindow();
            counted.allocations = counting_new::Counted();
            counted.first_size = counted.allocations > 0 ? counting_new::CountedSize(0) : 0;
            host::ProgramConsole().Flush();
            return ::write(report[1], &counted, sizeof counted) == sizeof counted ? 0 : 1;
          },
          terminal);
      ::close(report[1]);
      Counted counted;
      const bool reported = ::read(report[0], &counted, sizeof counted) == sizeof counted;
      ::close(report[0]);
      ASSERT_TRUE(reported) << "the child's status " << shown.exit_status;
      ASSERT_TRUE(counted.window_opened) << "the run took its turn";
      EXPECT_EQ(counted.allocations, 0u) << "the first allocation: " << counted.first_size << " bytes";
      // The run's texts reached the user through the real console: the
      // passes of B and C on the terminal.
      const std::string seen = shown.out + shown.raw;
      EXPECT_FALSE(seen.empty());
      if (edition.name[0] != 'A' && c.ends == Ends::kDone) {
        EXPECT_FALSE(shown.raw.empty());
      }
      // The run went the way the case says.
      EXPECT_EQ(seen.find("impossible") != std::string::npos, c.ends == Ends::kMessage) << seen;
      EXPECT_EQ(edition.failed(counted.status, seen), c.ends == Ends::kFailed) << seen;
      EXPECT_EQ(FileExists(dir / c.target), c.target_after);
    }
  }
}

}  // namespace
}  // namespace haldup::testing
