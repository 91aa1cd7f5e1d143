#include "tests/edition_c/haldup_c.h"

#include <filesystem>
#include <regex>

namespace haldup::testing {

TerminalRun RunC(const TempDir& dir, const std::vector<std::string>& args, int cols) {
  TerminalOptions options;
  options.rows = 25;
  options.cols = cols;
  options.cwd = dir.path();
  return RunInTerminal(BinaryPath("haldup-c"), args, options);
}

std::vector<std::string> ShownRows(const TerminalRun& run) {
  std::vector<std::string> rows = run.rows;
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

std::set<std::string> Listing(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string HeaderOnly(int32_t w, int32_t h) {
  std::string bytes = MakeBmp(8, 1).substr(0, 1078);
  Put32(bytes, 18, static_cast<uint32_t>(w));
  Put32(bytes, 22, static_cast<uint32_t>(h));
  return bytes;
}

void Put16(std::string& bytes, size_t at, uint16_t value) {
  for (size_t i = 0; i < 2; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

int32_t Get32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
  return static_cast<int32_t>(v);
}

int ReportedError(const TerminalRun& run) {
  std::vector<std::string> rows = ShownRows(run);
  if (rows.empty()) return -1;
  static const std::regex kReport("Error (\\d+)  at pgm-ctr: \\d+");
  std::smatch m;
  if (!std::regex_match(rows.back(), m, kReport)) return -1;
  return std::stoi(m[1]);
}

}  // namespace haldup::testing
