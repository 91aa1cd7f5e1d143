/*
 * Prepares image files in a scratch folder and checks what a run left there. Source and
 * SourceBytes only return a step; the file is written when that step is called with the folder.
 */
#include "tests/support/image_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/bmp.h"

namespace haldup::testing {

DirStep Source(int32_t w, int32_t h, const std::string& name) {
  // Captures by copy, because the step may run after the arguments are gone.
  return [=](const TempDir& d) { WriteFile(d / name, MakeBmp(w, h)); };
}

DirStep SourceBytes(std::function<std::string()> bytes) {
  return [=](const TempDir& d) { WriteFile(d / "in.bmp", bytes()); };
}

void Absent(const TempDir& dir, const std::string& name) {
  EXPECT_FALSE(FileExists(dir / name)) << name << " should not exist";
}

void Image(const TempDir& dir, const std::string& name, int32_t w, int32_t h) {
  const std::string bytes = ReadFile(dir / name);
  // For a file too short for its header this yields zeros, so the checks below fail as well
  // instead of reading past the end.
  BmpInfo info = ParseBmp(bytes);
  EXPECT_EQ(info.width, w) << name;
  EXPECT_EQ(info.height, h) << name;
  EXPECT_EQ(info.size_image, w * h) << name;
  EXPECT_EQ(info.file_size, w * h + kBmpPixelOffset) << name;
  EXPECT_EQ(bytes.size(), static_cast<size_t>(w * h + kBmpPixelOffset)) << name;
}

std::set<std::string> Listing(const TempDir& dir) {
  namespace fs = std::filesystem;
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
    names.insert(entry.path().lexically_relative(dir.path()).string());
  }
  return names;
}

}  // namespace haldup::testing
