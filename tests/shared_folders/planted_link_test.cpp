// Each edition in-process on the real files, with a link put under one of the
// run's names between each check and its use, as another user who may write the
// folder could: a test double takes every call on a name that the run makes
// once it has its turn, and just before the N-th one moves what bears the
// name aside and puts there a symbolic or a hard link to a file of the user's
// that the run must never touch. The sweep goes over N = 1, 2, ... until a run
// makes fewer calls. Whatever N, the protected file keeps its bytes, and the
// run either ends as the clean run does with the right image in place, or
// reports a denied file operation in its edition's form; it never reports
// success without the right image under the target name.
//
// The folder of the run replaced by a link to another folder at any of those
// moments redirects nothing: the run goes on in the folder it held.
//
// Another image put under a name of the run in the same way (not a link: a
// plain file that the run may open) is never taken for the run's own file: a
// name that held the run's temp file or target must still hold it when the run
// reads it as its source or moves it into place.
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

enum class Plant { kSymbolicLink, kHardLink, kFolderLink, kOtherImage };

const char* NameOf(Plant plant) {
  switch (plant) {
    case Plant::kSymbolicLink:
      return "a symbolic link";
    case Plant::kHardLink:
      return "a hard link";
    case Plant::kFolderLink:
      return "a link in place of the folder";
    case Plant::kOtherImage:
      return "another image";
  }
  return "";
}

// Passes every call on; just before the `nth` call on a name after the run
// took its turn, plants what `plant` says.
class NamePlanter final : public host::FileSystemWrapper {
 public:
  NamePlanter(Plant plant, int nth, std::string folder, std::string protected_file, std::string decoy_folder,
              std::string other_image = "")
      : FileSystemWrapper(host::RealFileSystem()),
        plant_(plant),
        nth_(nth),
        folder_(std::move(folder)),
        protected_file_(std::move(protected_file)),
        decoy_folder_(std::move(decoy_folder)),
        other_image_(std::move(other_image)) {}

  bool planted() const { return planted_; }
  const std::string& planted_at() const { return planted_at_; }

  host::Result LockRun(std::string_view source, std::string_view target, std::string_view temp) override {
    locked_ = true;
    return FileSystemWrapper::LockRun(source, target, temp);
  }
  host::Result Open(std::string_view name, host::OpenOf of) override {
    Before(name);
    return FileSystemWrapper::Open(name, of);
  }
  host::Result Create(std::string_view name, host::NewFile kind) override {
    Before(name);
    return FileSystemWrapper::Create(name, kind);
  }
  host::Result OpenOrCreate(std::string_view name, host::NewFile kind) override {
    Before(name);
    return FileSystemWrapper::OpenOrCreate(name, kind);
  }
  host::Result Remove(std::string_view name) override {
    Before(name);
    return FileSystemWrapper::Remove(name);
  }
  host::Result RenameNoReplace(std::string_view from, std::string_view to) override {
    Before(from);
    return FileSystemWrapper::RenameNoReplace(from, to);
  }
  host::Result Stat(std::string_view name, host::FileInfo* info) override {
    Before(name);
    return FileSystemWrapper::Stat(name, info);
  }

 private:
  void Before(std::string_view name_seen) {
    if (!locked_ || ++calls_ != nth_) return;
    const std::string name(name_seen);
    planted_ = true;
    planted_at_ = name;
    if (plant_ == Plant::kFolderLink) {
      // The folder goes aside whole, and a link to the decoy takes its name.
      EXPECT_EQ(std::rename(folder_.c_str(), (folder_ + "-aside").c_str()), 0);
      EXPECT_EQ(symlink(decoy_folder_.c_str(), folder_.c_str()), 0);
      return;
    }
    if (name.compare(0, folder_.size() + 1, folder_ + "/") != 0) return;
    // The source before the run first reads it is whatever the user's file is
    // then: another image there is the user's source.
    if (plant_ == Plant::kOtherImage && name == folder_ + "/in.bmp") return;
    std::rename(name.c_str(), (folder_ + "/aside").c_str());  // nothing there is no failure
    if (plant_ == Plant::kOtherImage) {
      WriteFile(name, other_image_);
    } else if (plant_ == Plant::kSymbolicLink) {
      EXPECT_EQ(symlink(protected_file_.c_str(), name.c_str()), 0);
    } else {
      EXPECT_EQ(link(protected_file_.c_str(), name.c_str()), 0);
    }
  }

  const Plant plant_;
  const int nth_;
  const std::string folder_, protected_file_, decoy_folder_, other_image_;
  bool locked_ = false;
  int calls_ = 0;
  bool planted_ = false;
  std::string planted_at_;
};

struct Left {
  int status;
  std::string shown;
};

Left RunIn(const EditionCase& edition, host::FileSystem& files, const std::string& folder, const std::string& operation) {
  FakeConsole console;
  dos::Platform platform{files, console};
  const int status = edition.run(platform, {operation, folder + "/in.bmp", folder + "/out.bmp"});
  return Left{status, console.out + console.terminal + console.err};
}

bool IsSymlink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

constexpr const char* kProtectedBytes = "the user's notes, which no run may touch";
constexpr int kMostCalls = 200;  // a run of two passes makes far fewer

TEST(PlantedLinks, NoRunWritesThroughALinkPutUnderItsNamesMidRunOrReportsSuccessWithoutItsImage) {
  const std::string source = MakeBmp(32, 8);
  // An image of the source's size with other pixels.
  const std::string other_image = MakeBmp(32, 8, [](int x, int y) { return static_cast<uint8_t>(200 + x + y); });
  ASSERT_EQ(other_image.size(), source.size());
  for (const EditionCase& edition : kEditionRuns) {
    for (const char* operation : {"/2", "*1"}) {
      // The clean run, for the image and the texts.
      TempDir clean_dir;
      WriteFile(clean_dir / "in.bmp", source);
      NamePlanter never(Plant::kSymbolicLink, 0, clean_dir.path(), "", "");
      const Left clean = RunIn(edition, never, clean_dir.path(), operation);
      const std::string image = ReadFile(clean_dir / "out.bmp");
      ASSERT_GT(image.size(), 1078u);
      for (Plant plant : {Plant::kSymbolicLink, Plant::kHardLink, Plant::kFolderLink, Plant::kOtherImage}) {
        int nth = 1;
        for (; nth <= kMostCalls; ++nth) {
          SCOPED_TRACE(std::string(edition.edition.program) + " " + operation + ", " + NameOf(plant) + " before call " +
                       std::to_string(nth));
          TempDir dir, elsewhere;
          const std::string folder = dir / "work";
          const std::string decoy = elsewhere / "decoy";
          ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
          ASSERT_EQ(mkdir(decoy.c_str(), 0755), 0);
          WriteFile(folder + "/in.bmp", source);
          const std::string protected_file = elsewhere / "notes";
          WriteFile(protected_file, kProtectedBytes);
          ASSERT_EQ(chmod(protected_file.c_str(), 0600), 0);
          // The decoy folder holds what a redirected run would meet: links to
          // the protected file under the run's names.
          for (const char* name : {"in.bmp", "out.bmp", "out.tmp"}) {
            ASSERT_EQ(symlink(protected_file.c_str(), (decoy + "/" + name).c_str()), 0);
          }

          NamePlanter planter(plant, nth, folder, protected_file, decoy, other_image);
          const Left left = RunIn(edition, planter, folder, operation);
          if (!planter.planted()) break;  // the run made fewer calls: the sweep is over
          SCOPED_TRACE("planted at " + planter.planted_at());

          EXPECT_EQ(ReadFile(protected_file), kProtectedBytes);
          if (plant == Plant::kFolderLink) {
            // Invisible to the run: it ends as the clean run, in its own folder.
            EXPECT_EQ(left.status, clean.status);
            EXPECT_EQ(left.shown, clean.shown);
            EXPECT_EQ(ReadFile(folder + "-aside/out.bmp"), image);
            for (const char* name : {"in.bmp", "out.bmp", "out.tmp"}) {
              EXPECT_TRUE(IsSymlink(decoy + "/" + name)) << name;
            }
            continue;
          }
          const bool as_clean = left.status == clean.status && left.shown == clean.shown;
          const bool denied = edition.denied(left.status, left.shown);
          // Edition A reads a source that it cannot open as a data error: in
          // the first pass its status is 0, and no file is made.
          const bool a_source_refused = edition.edition == Edition::kA && left.status == 0 &&
                                        planter.planted_at() == folder + "/in.bmp" &&
                                        left.shown.find(kDataErrorText) != std::string::npos;
          EXPECT_TRUE(as_clean || denied || a_source_refused) << left.status << " " << left.shown;
          if (as_clean) {
            EXPECT_FALSE(IsSymlink(folder + "/out.bmp"));
            EXPECT_EQ(ReadFile(folder + "/out.bmp"), image) << "success reported without the image in place";
          }
        }
        EXPECT_GT(nth, 10) << "the double planted too few times to sweep the run";
        EXPECT_LT(nth, kMostCalls) << "the sweep did not come to its end";
      }
    }
  }
}

}  // namespace
}  // namespace haldup::testing
