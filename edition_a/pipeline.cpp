// Edition A's command line checks and pass pipeline.
#include <memory>

#include "dos/files.h"
#include "edition_a/command_line.h"
#include "edition_a/edition_a.h"
#include "edition_a/scaling_pass.h"

namespace haldup::edition_a {
namespace {

constexpr int kResultNotInPlace = 255;

// Removes whatever file bears the temp name: create (emptying it), close,
// delete. The results are not checked. A symbolic link of that name is
// deleted as it stands: creating through it would empty the file it points
// to, or make a file where a dangling one points.
void ClearTempName(dos::Files& files, const std::string& temp_name) {
  if (files.IsLink(temp_name)) {
    files.DeleteLink(temp_name);
    return;
  }
  files.Close(files.Create(temp_name).handle);
  files.Delete(temp_name);
}

// A name pair that would make the run destroy a file it still needs: the
// target is the source (creating it empties the source), the source is the
// temp file (clearing the temp name removes it), the target is its own temp
// name (clearing removes each pass's result).
bool NamesCollide(dos::Files& files, const RunState& state) {
  return files.SameFile(state.source_name, state.target_name) ||
         files.SameFile(state.source_name, state.temp_name) ||
         files.SameFile(state.target_name, state.temp_name);
}

}  // namespace

int Run(dos::Platform& platform, std::span<const std::string> args) {
  dos::Files files(platform.files);
  std::optional<RunState> parsed = ParseCommandLine(args);
  if (!parsed || NamesCollide(files, *parsed)) {
    platform.console.Out(UsageScreen());
    return 0;
  }
  RunState& state = *parsed;
  auto buffers = std::make_unique<PassBuffers>();
  bool not_in_place = false;

  ClearTempName(files, state.temp_name);
  for (state.pass_number = 1; state.pass_number <= state.pass_count; ++state.pass_number) {
    if (ScalingPass(state, *buffers, files, platform.console, &not_in_place) != PassEnd::kWritten) {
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
