// The local users that the shared-folder tests play: the user whose runs and
// files are at stake, and another user who may write the same folders. They
// are made on first use (the suite runs as root in CI), idempotently: another
// test run may make them at the same moment, and users that exist already are
// taken as they are. Nothing here removes them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace haldup::testing {

struct TestUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;  // the users' shared group
};

// The group that both users belong to: a folder of that group with mode 2770
// is one that both may write.
inline constexpr const char* kSharedGroup = "haldup-share";

// The user `name`, a member of kSharedGroup, made when missing; nothing when
// it cannot be had (the tests are not run as root): the caller skips then.
std::optional<TestUser> EnsureUser(const std::string& name);

// The command line that runs `program` with `args` as `user`: its user and
// group ids and its supplementary groups (setpriv).
std::vector<std::string> AsUser(const TestUser& user, const std::string& program,
                                const std::vector<std::string>& args);
inline constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Gives `path` to `user` (chown) with `mode`; fails the test when it cannot.
void GiveTo(const std::string& path, const TestUser& user, mode_t mode);

// A folder of the test's own that every user can reach, whatever the modes of
// the folders above the checkout and of TMPDIR: made under TMPDIR when every
// folder above it may be searched by all, else under /tmp, with mode 0755,
// and removed with all it holds when the object dies. Its bin/ holds copies
// of the programs named (deliverables of the build folder), which other users
// run from there.
class ReachableFolder {
 public:
  explicit ReachableFolder(const std::vector<std::string>& programs);
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  // The path of the copy of the program `name` in bin/.
  std::string Program(const std::string& name) const { return dir_ / ("bin/" + name); }

 private:
  TempDir dir_;
};

// `status` of a run as another user, failing the test when the run did not
// start (126: its program could not be executed, 127: not found).
int Started(int status, const std::string& what);

}  // namespace haldup::testing
