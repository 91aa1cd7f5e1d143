// Test-only driver: runs the console operations named on its command line
// through the run-time layer's entry point on the real console, so that tests
// can look at the screen of a real terminal.
//
//   text=abc   text write        num=50   number write     break  line break
//   col=5      column move       tab=20   tab              fail=53@567  run-time error
// Machine facts come first, when given: dos=1 (DOS major version), mem=0 (no
// memory), fpu=0 (no coprocessor).
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "edition_c/runtime/runtime.h"

using namespace haldup::c_runtime;

namespace {

std::vector<std::string_view> steps;

void RunSteps(Runtime& rt) {
  uint32_t step = 0;
  for (std::string_view s : steps) {
    At at{++step};
    std::string value(s.substr(s.find('=') + 1));
    if (s.starts_with("text=")) {
      rt.console.TextWrite(value);
    } else if (s.starts_with("num=")) {
      rt.console.NumberWrite(std::strtold(value.c_str(), nullptr));
    } else if (s == "break") {
      rt.console.LineBreak();
    } else if (s.starts_with("col=")) {
      rt.console.ColumnMove(std::strtold(value.c_str(), nullptr), at);
    } else if (s.starts_with("tab=")) {
      rt.console.Tab(std::strtold(value.c_str(), nullptr), at);
    } else if (s.starts_with("fail=")) {
      size_t sep = value.find('@');
      Fail(std::atoi(value.c_str()), At{static_cast<uint32_t>(std::strtoul(value.c_str() + sep + 1, nullptr, 10))});
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  MachineFacts facts = HostMachineFacts();
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("dos=")) {
      facts.dos_major_version = std::atoi(argv[i] + 4);
    } else if (arg == "mem=0") {
      facts.memory_available = 0;
    } else if (arg == "fpu=0") {
      facts.coprocessor = false;
    } else {
      steps.push_back(arg);
    }
  }
  haldup::dos::Platform platform{haldup::host::RealFileSystem(), haldup::host::RealConsole()};
  return RunProgram(platform, facts, "", RunSteps);
}
