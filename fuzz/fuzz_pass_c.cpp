// Edition C's whole run, in memory, on a fuzzed header block and short pixel
// data: no crash or undefined behaviour, the source unchanged, every file
// closed, exit status 0, nothing on standard output, and a run that shows
// neither a message nor a failure report leaves the target under its name
// alone.
#include <cstdint>
#include <cstdlib>

#include "edition_c/edition_c.h"
#include "fuzz/pass_input.h"

using namespace haldup;

namespace {
// Halving has no width limit of its own: past 26112 the row does not fit the
// string space, and the pass fails before its first row. Doubling takes
// sources up to 1024 wide, and rows up to 2^24 + 1, which the single-precision
// height rounds to 2^24.
constexpr fuzz::SizeLimits kLimits{26112, 1024, (int64_t{1} << 24) + 1};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::PassInput> input = fuzz::DecodePassInput(data, size, kLimits, fuzz::kMostPixelsMoved);
  if (!input) return 0;
  fuzz::PassRun run;
  run.disk.Put("in.bmp", input->source);
  dos::Platform platform{run.disk, run.console};
  run.status = edition_c::Run(platform, input->args);
  fuzz::CheckCommon(run, *input);
  if (run.status != 0 || !run.console.out.empty()) std::abort();
  const std::string& screen = run.console.terminal;
  const bool ended_early = screen.find("Error") != std::string::npos ||
                           screen.find("Data error") != std::string::npos ||
                           screen.find("impossible") != std::string::npos;
  if (!ended_early && (run.disk.Exists("out.tmp") || !run.disk.Exists("out.bmp"))) std::abort();
  return 0;
}
