// What stands under the temp name between two passes, each edition in-process
// on the real files: the image that waits there is its owner's alone from the
// moment it is made, and edition A's next pass reads it only if it is the file
// that the run moved there, never one that another user put there or left
// there when the run's move failed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "edition_a/edition_a.h"
#include "edition_b/edition_b.h"
#include "edition_c/edition_c.h"
#include "host/files_wrapper.h"
#include "tests/support/bmp.h"
#include "tests/support/edition_runs.h"
#include "tests/support/fake_console.h"
#include "tests/support/image_files.h"
#include "tests/support/process.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

// -1 when the name bears nothing.
int ModeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

// Sets the process's umask for one test and puts the one before back.
class UmaskFor {
 public:
  explicit UmaskFor(mode_t mask) : before_(umask(mask)) {}
  ~UmaskFor() { umask(before_); }

 private:
  mode_t before_;
};

// Passes every call on to the real files; each time the run is about to make
// the target again while the temp name holds an image, notes that image's
// mode (a later pass begins: the image waits there for it).
class TempModeWatch final : public host::FileSystemWrapper {
 public:
  TempModeWatch(std::string target, std::string temp)
      : FileSystemWrapper(host::RealFileSystem()), target_(std::move(target)), temp_(std::move(temp)) {}

  const std::vector<int>& seen() const { return seen_; }

  host::Result Create(std::string_view name, host::NewFile kind) override {
    Look(name);
    return FileSystemWrapper::Create(name, kind);
  }
  host::Result OpenOrCreate(std::string_view name, host::NewFile kind) override {
    Look(name);
    return FileSystemWrapper::OpenOrCreate(name, kind);
  }

 private:
  void Look(std::string_view name) {
    if (name == target_ && ModeOf(temp_) >= 0) seen_.push_back(ModeOf(temp_));
  }

  const std::string target_, temp_;
  std::vector<int> seen_;
};

TEST(SharedFolderBetweenPasses, TheImageUnderTheTempNameIsItsOwnersAloneWhateverTheUmask) {
  // Under umask 002 a file made with the normal attribute is 0664: the
  // images between passes are not, nor is the target a pass makes on its way
  // there; the result gets the normal mode. Edition B makes its target anew
  // in every pass, an existing one included.
  struct Case {
    Edition edition;
    int existing_target;  // its mode, -1 for none
    int result;
  } cases[] = {
      {Edition::kA, -1, 0664}, {Edition::kB, -1, 0664}, {Edition::kC, -1, 0664}, {Edition::kB, 0644, 0644},
  };
  const UmaskFor umask_002(002);
  for (const Case& c : cases) {
    const EditionCase& edition = RunOf(c.edition);
    SCOPED_TRACE(std::string(c.edition.program) + " target " + std::to_string(c.existing_target));
    TempDir dir;
    WriteFile(dir / "in.bmp", MakeBmp(32, 8));
    if (c.existing_target >= 0) {
      WriteFile(dir / "out.bmp", "an older image");
      ASSERT_EQ(chmod((dir / "out.bmp").c_str(), static_cast<mode_t>(c.existing_target)), 0);
    }
    TempModeWatch watch(dir / "out.bmp", dir / "out.tmp");
    FakeConsole console;
    dos::Platform platform{watch, console};
    ASSERT_EQ(edition.run(platform, {"/3", dir / "in.bmp", dir / "out.bmp"}), 0) << console.out << console.terminal;
    // Passes 2 and 3 each found the previous pass's image waiting (editions B
    // and C make their target twice in a pass).
    EXPECT_GE(watch.seen().size(), 2u);
    for (int mode : watch.seen()) EXPECT_EQ(mode, 0600) << std::oct << mode;
    EXPECT_EQ(ModeOf(dir / "out.bmp"), c.result);
    EXPECT_EQ(ParseBmp(ReadFile(dir / "out.bmp")).width, 4);
    EXPECT_FALSE(FileExists(dir / "out.tmp"));
  }
}

enum class Meddle {
  kMoveFails,      // the move of pass 1's target to the temp name fails
  kImageSlipsIn,   // another image takes the temp name just before the move, which then fails
  kImageSwapped,   // the move succeeds, then another image takes the temp name
};

// Passes every call on to the real files, except for the first move of the
// target to the temp name, where it does what `meddle` says.
class MoveMeddler final : public host::FileSystemWrapper {
 public:
  MoveMeddler(Meddle meddle, std::string target, std::string temp, std::string other_image)
      : FileSystemWrapper(host::RealFileSystem()),
        meddle_(meddle),
        target_(std::move(target)),
        temp_(std::move(temp)),
        other_image_(std::move(other_image)) {}

  bool meddled() const { return meddled_; }

  host::Result RenameNoReplace(std::string_view from, std::string_view to) override {
    if (meddled_ || from != target_ || to != temp_) return FileSystemWrapper::RenameNoReplace(from, to);
    meddled_ = true;
    switch (meddle_) {
      case Meddle::kMoveFails:
        return host::Result{-1, host::Failure::kAccessDenied};
      case Meddle::kImageSlipsIn:
        WriteFile(temp_, other_image_);
        return FileSystemWrapper::RenameNoReplace(from, to);
      case Meddle::kImageSwapped: {
        const host::Result moved = FileSystemWrapper::RenameNoReplace(from, to);
        EXPECT_TRUE(moved.ok());
        EXPECT_EQ(std::rename(temp_.c_str(), (temp_ + "-aside").c_str()), 0);
        WriteFile(temp_, other_image_);
        return moved;
      }
    }
    return host::Result{-1, host::Failure::kDeviceFailure};
  }

 private:
  const Meddle meddle_;
  const std::string target_, temp_, other_image_;
  bool meddled_ = false;
};

TEST(SharedFolderBetweenPasses, EditionAsSecondPassReadsOnlyTheImageThatTheRunMovedUnderTheTempName) {
  // The temp name then holds no image of the run's: the second pass takes it
  // as an empty source (the data-error message) and the run ends with 255,
  // its result not in place. Another image there is neither read nor
  // changed; pass 1's image stays where the move left it.
  const std::string source = MakeBmp(32, 8);
  // An image that a second pass would halve without complaint.
  const std::string other_image = MakeBmp(16, 4, [](int x, int y) { return static_cast<uint8_t>(200 + x + y); });
  TempDir clean;
  WriteFile(clean / "in.bmp", source);
  {
    FakeConsole console;
    dos::Platform platform{host::RealFileSystem(), console};
    ASSERT_EQ(RunOf(Edition::kA).run(platform, {"/1", clean / "in.bmp", clean / "first.bmp"}), 0);
  }
  const std::string first_pass = ReadFile(clean / "first.bmp");

  struct Case {
    const char* name;
    Meddle meddle;
    const char* first_pass_at;  // where pass 1's image is left
    bool other_image_at_temp;
  } cases[] = {
      {"the move fails", Meddle::kMoveFails, "out.bmp", false},
      {"another image slips in before the move", Meddle::kImageSlipsIn, "out.bmp", true},
      {"another image takes the place of the moved one", Meddle::kImageSwapped, "out.tmp-aside", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "in.bmp", source);
    MoveMeddler meddler(c.meddle, dir / "out.bmp", dir / "out.tmp", other_image);
    FakeConsole console;
    dos::Platform platform{meddler, console};
    EXPECT_EQ(RunOf(Edition::kA).run(platform, {"/2", dir / "in.bmp", dir / "out.bmp"}), 255);
    ASSERT_TRUE(meddler.meddled());
    EXPECT_EQ(console.out, "25% 50% 75% 100% \r\n" + MessageLineOfA(kDataErrorText));
    EXPECT_EQ(ReadFile(dir / "in.bmp"), source);
    EXPECT_EQ(ReadFile(dir / c.first_pass_at), first_pass);
    if (c.other_image_at_temp) {
      EXPECT_EQ(ReadFile(dir / "out.tmp"), other_image);
    } else {
      EXPECT_FALSE(FileExists(dir / "out.tmp"));
    }
    if (c.meddle == Meddle::kImageSwapped) {
      EXPECT_FALSE(FileExists(dir / "out.bmp"));
    }
  }
}

}  // namespace
}  // namespace haldup::testing
