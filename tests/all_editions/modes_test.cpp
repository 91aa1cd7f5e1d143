// The mode of the result that each edition leaves, as a user sees it with ls:
// whatever the number of passes, a result grants no more than the target
// file it replaces, and a new target gets the normal mode (0666 less the
// umask, the owner's read and write kept).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/process.h"

namespace haldup::testing {
namespace {

int ModeOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

TEST(Modes, AResultKeepsAtMostThePermissionBitsOfTheTargetItReplaces) {
  // A run of one pass in editions A and C writes the existing target in
  // place, which keeps its mode; every other result is a file made for it,
  // with the target's bits less what the umask takes.
  struct Case {
    const char* umask;
    int target;  // the existing target's mode; -1 for none
    int kept;    // the result written into the existing target
    int made;    // the result made anew
  } cases[] = {
      {"002", -1, -1, 0664},     {"077", -1, -1, 0600},     {"002", 0600, 0600, 0600},
      {"077", 0600, 0600, 0600}, {"002", 0640, 0640, 0640}, {"077", 0640, 0640, 0600},
  };
  const std::string source = MakeBmp(32, 8);
  for (Edition edition : kEditions) {
    for (const char* operation : {"/1", "/2", "*1", "*2"}) {
      for (const Case& c : cases) {
        char target[16] = "none";
        if (c.target >= 0) std::snprintf(target, sizeof target, "%04o", c.target);
        SCOPED_TRACE(std::string(edition.program) + " " + operation + " umask " + c.umask + " target " + target);
        TempDir dir;
        WriteFile(dir / "in.bmp", source);
        if (c.target >= 0) {
          WriteFile(dir / "out.bmp", "an older image");
          ASSERT_EQ(chmod((dir / "out.bmp").c_str(), static_cast<mode_t>(c.target)), 0);
        }
        ProcessResult r = RunProcess(HALDUP_LIMITED_EXEC,
                                     {std::string("umask=") + c.umask, "--", BinaryPath(edition.program),
                                      operation, "in.bmp", "out.bmp"},
                                     dir.path());
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        const bool in_place = c.target >= 0 && operation[1] == '1' && edition != Edition::kB;
        const int mode = ModeOf(dir / "out.bmp");
        EXPECT_EQ(mode, in_place ? c.kept : c.made) << std::oct << mode;
        if (c.target >= 0) {
          EXPECT_EQ(mode & ~c.target, 0) << "more than the target granted: " << std::oct << mode;
        }
        EXPECT_FALSE(FileExists(dir / "out.tmp"));
        EXPECT_EQ(ParseBmp(ReadFile(dir / "out.bmp")).width, operation[0] == '/' ? 32 >> (operation[1] - '0')
                                                                                 : 32 << (operation[1] - '0'));
      }
    }
  }
}

}  // namespace
}  // namespace haldup::testing
