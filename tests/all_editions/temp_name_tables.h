// The tables of the temp name, a rule all three editions share: targets
// with the names their result and their temp file take, and pairs of names
// whose files coincide. The temp-name test holds each edition's Linux
// program to them; the DOS comparison (tests/dosbox_tables) runs the same
// set-ups on the DOS programs too and holds their outcome to the Linux
// programs'.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/process.h"
#include "tests/support/temp_names.h"

namespace haldup::testing {

// A case of the rule's table (tests/support/temp_names.h) as the programs
// meet it in a folder: the folder of its target made first, and its names as
// the folder lists them.
struct TempNameFolderCase {
  std::string target;       // as typed
  std::string folder;       // a folder the case makes first, or ""
  std::string target_file;  // the target's file as the folder lists it
  std::string temp_file;    // the temp name's file as the folder lists it
};

// Every case of the rule's table that a command line gives (a target name
// that is not empty), in a folder of a POSIX host, where "/" alone separates.
inline std::vector<TempNameFolderCase> TempNameFolderTable() {
  const auto listed = [](std::string name) { return name.starts_with("./") ? name.substr(2) : name; };
  std::vector<TempNameFolderCase> cases;
  for (const TempNameCase& c : kTempNames) {
    const std::string target = c.target;
    if (target.empty()) continue;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash);
    cases.push_back({target, folder == "." ? "" : folder, listed(target), listed(c.temp)});
  }
  return cases;
}

// A folder for the case: its folder, the source in.bmp (MakeBmp(w, h)) and an
// old file under the temp name.
inline void PrepareTempNameCase(const TempDir& dir, const TempNameFolderCase& c, int32_t w, int32_t h) {
  if (!c.folder.empty()) {
    ASSERT_EQ(mkdir((dir / c.folder).c_str(), 0777), 0);
  }
  WriteFile(dir / "in.bmp", MakeBmp(w, h));
  WriteFile(dir / c.temp_file, "an old file under the temp name");
}

// Names whose files coincide, each run as `/1 source target`.
struct TempNameCollision {
  const char* what;
  std::string source, target;
};

inline std::vector<TempNameCollision> TempNameCollisionTable() {
  return {
      {"the target is the source", "in.bmp", "in.bmp"},
      {"the target is the source by another name", "in.bmp", "./in.bmp"},
      {"the target is a link to the source", "in.bmp", "link.bmp"},
      {"the source is the temp file", "x.tmp", "x.bmp"},
      {"the source is the temp file by another name", "./x.tmp", "x.bmp"},
      {"the target is its own temp name", "in.bmp", "x.tmp"},
      {"the target is the temp name of a name without a stem", "in.bmp", ".tmp"},
  };
}

// What a collision case runs beside: the source in.bmp and a file x.tmp, and
// where links can be made (not on DOS) a link link.bmp to in.bmp.
inline const std::string kCollisionSource = MakeBmp(16, 8);
inline const std::string kCollisionTemp = MakeBmp(8, 8);
inline void PrepareCollision(const TempDir& dir, bool with_link) {
  WriteFile(dir / "in.bmp", kCollisionSource);
  WriteFile(dir / "x.tmp", kCollisionTemp);
  if (with_link) std::filesystem::create_symlink("in.bmp", dir / "link.bmp");
}

}  // namespace haldup::testing
