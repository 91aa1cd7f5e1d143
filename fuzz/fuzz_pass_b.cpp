// Edition B's whole run, in memory, on a fuzzed header block and short pixel
// data: no crash or undefined behaviour, the source unchanged, every file
// closed; standard output holds nothing, or one failure report whose code is
// the exit status; a completed run leaves the target under its name alone.
#include <cstdint>
#include <cstdlib>
#include <regex>

#include "edition_b/edition_b.h"
#include "edition_b/scaling_pass.h"
#include "fuzz/pass_input.h"
#include "tests/support/argument_views.h"

using namespace haldup;

namespace {
constexpr fuzz::SizeLimits kLimits{edition_b::kWidestHalving, edition_b::kWidestDoubling, edition_b::kTallest};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::PassInput> input = fuzz::DecodePassInput(data, size, kLimits, fuzz::kMostPixelsMoved);
  if (!input) return 0;
  fuzz::PassRun run;
  run.disk.Put("in.bmp", input->source);
  dos::Platform platform{run.disk, run.console};
  run.status = edition_b::Run(platform, testing::Views(input->args));
  fuzz::CheckCommon(run, *input);
  if (run.console.out.empty()) {
    if (run.status != 0) std::abort();
    const std::string& screen = run.console.terminal;
    const bool message = screen.find("Data error") != std::string::npos ||
                         screen.find("impossible") != std::string::npos;
    if (!message && (run.disk.Exists("out.tmp") || !run.disk.Exists("out.bmp"))) std::abort();
  } else {
    static const std::regex kReport("Runtime error (\\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
    std::smatch m;
    if (!std::regex_match(run.console.out, m, kReport) || std::stoi(m[1]) != run.status) std::abort();
  }
  return 0;
}
