// Edition A's command line checks and pass pipeline.
#include <memory>
#include <new>

#include "dos/error.h"
#include "dos/files.h"
#include "edition_a/command_line.h"
#include "edition_a/edition_a.h"
#include "edition_a/scaling_pass.h"
#include "job/names.h"
#include "job/run.h"
#include "job/texts.h"

namespace haldup::edition_a {
namespace {

constexpr int kResultNotInPlace = 255;
// The stack of edition A's deepest run, measured (job::StackIsEnough).
constexpr uint64_t kStackNeeded = 16 * 1024;
// A pass holds the source and the target open; clearing holds the temp file.
constexpr int kFilesOpenAtOnce = 2;

// Clears the temp name. The results are not checked; a file of that name goes
// by create (emptying it), close, delete.
void ClearTempName(dos::Files& files, std::string_view temp_name) {
  if (job::TempNameIsALink(files, temp_name)) {
    files.DeleteLink(temp_name);
    return;
  }
  files.Close(files.Create(temp_name).handle);
  files.Delete(temp_name);
}

// The run ends without the memory it needs.
int NoMemory(host::Console& console) {
  console.Out(dos::kTooBigMessage);
  console.Out("\r\n");
  return job::kNoMemoryStatus;
}

}  // namespace

int Run(dos::Platform& platform, std::span<const std::string_view> args) {
  dos::Files files(platform.files);
  std::optional<RunState> parsed = ParseCommandLine(args);
  std::optional<job::ResolvedFiles> run_files;
  // Where the files of links are written: no longer than the fields.
  RunState::Field source_file, target_file;
  if (parsed) {
    run_files = job::FilesOfRun(files, parsed->source_name, parsed->target_name, parsed->temp_name,
                                source_file.Room(), target_file.Room());
  }
  if (!run_files) {
    platform.console.Out(UsageScreen());
    return 0;
  }
  RunState& state = *parsed;
  state.source_name.Assign(run_files->source);
  state.target_name.Assign(run_files->target);

  // Every buffer of the run, before any file is touched.
  std::unique_ptr<PassBuffers> buffers(new (std::nothrow) PassBuffers());
  if (!buffers || !files.MakeBuffers(kFilesOpenAtOnce) || !job::StackIsEnough(kStackNeeded)) {
    return NoMemory(platform.console);
  }
  bool not_in_place = false;

  platform.console.Flush();  // the run may wait for the lock: nothing shown waits with it
  job::RunLock lock(files, state.source_name, state.target_name, state.temp_name);
  // Without its turn the run touches no file (every operation is denied), and
  // its result cannot be in place.
  if (files.refused()) not_in_place = true;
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
