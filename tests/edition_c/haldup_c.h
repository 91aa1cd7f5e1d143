// Runs haldup-c on a pseudo-terminal in a scratch folder, and small helpers to
// build and inspect the image files the runs read and leave behind.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace haldup::testing {

// Runs haldup-c with the arguments in dir on a terminal of 25 rows.
TerminalRun RunC(const TempDir& dir, const std::vector<std::string>& args, int cols = 80);

// The screen's rows up to the last one that is not empty.
std::vector<std::string> ShownRows(const TerminalRun& run);

// The names of the files in dir.
std::set<std::string> Listing(const TempDir& dir);

// A 1078-byte header block of an 8-bit image of width w and height h, with no
// pixel data after it.
std::string HeaderOnly(int32_t w, int32_t h);

// Sets a little-endian 16- or 32-bit field of a file's bytes.
void Put16(std::string& bytes, size_t at, uint16_t value);
void Put32(std::string& bytes, size_t at, uint32_t value);
int32_t Get32(const std::string& bytes, size_t at);

// The failure report a run left on its last shown row: the error number, or -1
// when that row is no failure report.
int ReportedError(const TerminalRun& run);

}  // namespace haldup::testing
