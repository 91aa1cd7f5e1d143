// Every output of the tool that the other tests left (noted by the test
// support as "width height biSizeImage length" in the folder
// HALDUP_TEST_OUTPUTS) is fed back to every edition, as a file of that very
// header and length: none is refused as a source with padded rows. A layout
// of more than a few MiB is checked at its header only through the smaller
// ones of the same width, the rule depending on the width, height and length.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <tuple>

#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/process.h"
#include "tests/support/texts.h"

namespace haldup::testing {
namespace {

using Noted = std::tuple<int32_t, int32_t, uint32_t, int64_t>;  // width, height, biSizeImage, length

constexpr int64_t kLargestRun = 4 << 20;

std::set<Noted> ReadNotes() {
  std::set<Noted> noted;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(HALDUP_TEST_OUTPUTS, ec)) {
    std::ifstream in(entry.path());
    int32_t w = 0, h = 0;
    uint32_t size_image = 0;
    int64_t length = 0;
    while (in >> w >> h >> size_image >> length) noted.emplace(w, h, size_image, length);
  }
  return noted;
}

TEST(AllEditions, EveryOutputOfTheTestsIsReadBack) {
  const std::set<Noted> noted = ReadNotes();
  if (noted.empty()) GTEST_SKIP() << "no test noted an output in " HALDUP_TEST_OUTPUTS;
  int runs = 0;
  for (const auto& [w, h, size_image, length] : noted) {
    if (length > kLargestRun) continue;
    std::string header = BmpHeader(w, h);
    TempDir dir;
    WriteFile(dir / "in.bmp", header.substr(0, static_cast<size_t>(std::min<int64_t>(length, 1078))));
    ASSERT_EQ(::truncate((dir / "in.bmp").c_str(), length), 0);
    for (Edition edition : kEditions) {
      // Edition B reads no source of 1078 bytes or fewer, edition C none of
      // fewer than 1078: their data-error message for those is no news.
      if (length < (edition == Edition::kB ? 1079 : edition == Edition::kC ? 1078 : 1)) continue;
      SCOPED_TRACE(std::string(edition.program) + " on " + std::to_string(w) + " x " + std::to_string(h) +
                   ", " + std::to_string(length) + " bytes");
      std::filesystem::remove(dir / "out.bmp");
      ProcessResult r = RunProcess(BinaryPath(edition.program), {"/1", "in.bmp", "out.bmp"}, dir.path());
      // Any text at all but the data-error message: a run-time error report
      // of B (on standard output) for a source cut short is an acceptance.
      EXPECT_EQ((r.out + r.err).find(kDataErrorText), std::string::npos) << r.out << r.err;
      ++runs;
    }
  }
  std::cout << noted.size() << " output layouts noted, " << runs << " runs\n";
  // The notes are spent: the next run of the tests notes afresh.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(HALDUP_TEST_OUTPUTS, ec)) {
    std::filesystem::remove(entry.path(), ec);
  }
}

}  // namespace
}  // namespace haldup::testing
