// Edition A's command line checks and pass pipeline.
#include <memory>

#include "dos/files.h"
#include "edition_a/command_line.h"
#include "edition_a/edition_a.h"
#include "edition_a/scaling_pass.h"
#include "job/names.h"

namespace haldup::edition_a {
namespace {

constexpr int kResultNotInPlace = 255;

// Clears the temp name. The results are not checked; a file of that name goes
// by create (emptying it), close, delete.
void ClearTempName(dos::Files& files, const std::string& temp_name) {
  job::ClearTempName(
      files, temp_name, [&] { files.DeleteLink(temp_name); },
      [&] {
        files.Close(files.Create(temp_name).handle);
        files.Delete(temp_name);
      });
}

}  // namespace

int Run(dos::Platform& platform, std::span<const std::string> args) {
  dos::Files files(platform.files);
  std::optional<RunState> parsed = ParseCommandLine(args);
  if (!parsed || job::NamesCollide(files, parsed->source_name, parsed->target_name,
                                   parsed->temp_name)) {
    platform.console.Out(UsageScreen());
    return 0;
  }
  RunState& state = *parsed;
  auto buffers = std::make_unique<PassBuffers>();
  bool not_in_place = false;

  ClearTempName(files, state.temp_name);
  for (state.pass_number = 1; state.pass_number <= state.pass_count; ++state.pass_number) {
    const PassResult pass = ScalingPass(state, *buffers, files, platform.console);
    if (pass.not_in_place) not_in_place = true;
    if (pass.end != PassEnd::kWritten) {
      if (!files.CloseAll().ok()) not_in_place = true;
      return not_in_place ? kResultNotInPlace : 0;
    }
    ClearTempName(files, state.temp_name);
    files.Rename(state.target_name, state.temp_name);
    state.source_name = state.temp_name;
  }
  bool renamed = files.Rename(state.temp_name, state.target_name) == dos::DosError::kNone;
  return renamed && !not_in_place ? 0 : kResultNotInPlace;
}

}  // namespace haldup::edition_a
