#include "tests/shared_folders/test_users.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/support/process.h"

namespace haldup::testing {
namespace {

std::optional<TestUser> Look(const std::string& name) {
  const passwd* pw = getpwnam(name.c_str());
  const group* gr = getgrnam(kSharedGroup);
  if (pw == nullptr || gr == nullptr) return std::nullopt;
  // The gid is the shared group's, whatever primary group the user's own entry names.
  return TestUser{name, pw->pw_uid, gr->gr_gid};
}

// Whether every folder on the way to `path` (an absolute one), `path` itself
// included, may be searched by every user.
bool SearchableByAll(const std::string& path) {
  std::filesystem::path at;
  for (const auto& part : std::filesystem::path(path)) {
    at /= part;
    struct stat st {};
    if (stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

std::string ReachableBase() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && tmpdir[0] == '/' && SearchableByAll(tmpdir)) return tmpdir;
  return "/tmp";
}

}  // namespace

ReachableFolder::ReachableFolder(const std::vector<std::string>& programs) : dir_(ReachableBase()) {
  EXPECT_EQ(chmod(dir_.path().c_str(), 0755), 0) << dir_.path() << ": " << std::strerror(errno);
  const std::string bin = dir_ / "bin";
  EXPECT_EQ(mkdir(bin.c_str(), 0755), 0) << bin << ": " << std::strerror(errno);
  for (const std::string& name : programs) {
    std::error_code ec;
    std::filesystem::copy_file(BinaryPath(name), Program(name), ec);
    EXPECT_FALSE(ec) << "copying " << name << ": " << ec.message();
    EXPECT_EQ(chmod(Program(name).c_str(), 0755), 0) << name;
  }
}

int Started(int status, const std::string& what) {
  EXPECT_NE(status, 126) << what << ": the program could not be executed (126)";
  EXPECT_NE(status, 127) << what << ": the program was not found (127)";
  return status;
}

std::optional<TestUser> EnsureUser(const std::string& name) {
  if (std::optional<TestUser> user = Look(name)) return user;
  if (geteuid() != 0) return std::nullopt;
  // Another run may hold the user database's lock for a moment: a few tries,
  // each of them harmless when the group or the user came meanwhile.
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Neither tool's exit status is read: the lookup after them decides, so a user made by another
    // run counts too.
    RunProcess("/usr/sbin/groupadd", {"-f", kSharedGroup}, "", 20000);
    if (getgrnam(kSharedGroup) != nullptr) {
      RunProcess("/usr/sbin/useradd", {"-M", "-N", "-g", kSharedGroup, "-d", "/nonexistent", "-s", "/usr/sbin/nologin", name},
                 "", 20000);
    }
    if (std::optional<TestUser> user = Look(name)) return user;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

std::vector<std::string> AsUser(const TestUser& user, const std::string& program,
                                const std::vector<std::string>& args) {
  std::vector<std::string> line = {"--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
                                   "--init-groups", "--", program};
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

void GiveTo(const std::string& path, const TestUser& user, mode_t mode) {
  // The owner changes first, since chown can clear the set-id bits of a file's mode.
  EXPECT_EQ(lchown(path.c_str(), user.uid, user.gid), 0) << path << ": " << std::strerror(errno);
  EXPECT_EQ(chmod(path.c_str(), mode), 0) << path << ": " << std::strerror(errno);
}

}  // namespace haldup::testing
