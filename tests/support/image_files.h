// Fixtures and checks for the files a run starts with and leaves behind in a
// scratch folder, shared by the table-driven tests of every edition.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "tests/support/process.h"

namespace haldup::testing {

// A step that prepares or inspects the files of a case's folder.
using DirStep = std::function<void(const TempDir&)>;

// Writes MakeBmp(w, h) as `name`.
DirStep Source(int32_t w, int32_t h, const std::string& name = "in.bmp");
// Writes the bytes that `bytes` yields (called when the step runs) as in.bmp.
DirStep SourceBytes(std::function<std::string()> bytes);

// Expects that nothing bears `name` in the folder.
void Absent(const TempDir& dir, const std::string& name);
// Expects `name` to be an image of w x h whose size fields and length agree:
// bfSize = 1078 + w × h, biSizeImage = w × h, and 1078 + w × h bytes.
void Image(const TempDir& dir, const std::string& name, int32_t w, int32_t h);

// Every name under the folder, as a path relative to it ("sub" and
// "sub/out.bmp"), hidden names included.
std::set<std::string> Listing(const TempDir& dir);

}  // namespace haldup::testing
