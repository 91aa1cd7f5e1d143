// Edition A's whole run, in memory, on a fuzzed header block and short pixel
// data: no crash or undefined behaviour, the source unchanged, every file
// closed, an exit status of 0 or 255, and a completed run's target exactly as
// long as its header block says.
#include <cstdint>
#include <cstdlib>

#include "edition_a/edition_a.h"
#include "edition_a/scaling_pass.h"
#include "fuzz/pass_input.h"
#include "tests/support/argument_views.h"

using namespace haldup;

namespace {
constexpr fuzz::SizeLimits kLimits{edition_a::kWidestHalving, edition_a::kWidestDoubling, edition_a::kTallestHalving};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<fuzz::PassInput> input = fuzz::DecodePassInput(data, size, kLimits, fuzz::kMostPixelsMoved);
  if (!input) return 0;
  fuzz::PassRun run;
  run.disk.Put("in.bmp", input->source);
  dos::Platform platform{run.disk, run.console};
  run.status = edition_a::Run(platform, testing::Views(input->args));
  fuzz::CheckCommon(run, *input);
  if (run.status != 0 && run.status != 255) std::abort();
  const bool message = run.console.out.find("error") != std::string::npos ||
                       run.console.out.find("impossible") != std::string::npos;
  if (run.status == 0 && !message) {
    // The result is in place: the temp file is gone, the target complete.
    if (run.disk.Exists("out.tmp") || !run.disk.Exists("out.bmp")) std::abort();
    const std::string target = run.disk.Get("out.bmp");
    const int32_t w = fuzz::Field32(target, 18), h = fuzz::Field32(target, 22);
    const int64_t rows = h > 0 ? h : 0;
    if (w >= 0 && target.size() != size_t(1078 + int64_t{w} * rows)) std::abort();
  }
  return 0;
}
