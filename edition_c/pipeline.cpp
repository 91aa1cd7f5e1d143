#include "edition_c/command_line.h"
#include "edition_c/edition_c.h"
#include "edition_c/locations.h"
#include "edition_c/scaling_pass.h"
#include "job/names.h"
#include "job/run.h"

namespace haldup::edition_c {
namespace {

// Clearing leaves one line in the temp file before deleting it.
constexpr std::string_view kClearingLine = " ";
// Room for the file that a source or target link leads to.
constexpr size_t kLinkRoom = 4096;

// Clears the temp name (job::ClearTempName); a file of that name goes by output
// open (emptying it), one line written, close, delete.
void ClearTempName(c_runtime::Runtime& rt, const RunState& state) {
  if (c_runtime::Failed()) return;
  if (job::TempNameIsALink(rt.dos_files, std::string(state.temp_name.view()))) {
    rt.files.DeleteLink(state.temp_name, loc::kDeleteTemp);
    return;
  }
  // Made for no one but the owner, as every file of a run that is not its result.
  rt.files.OutputOpen(state.temp_name, kTargetFile, loc::kOpenTemp, dos::NewFile::kPrivate);
  rt.files.LineWrite(kTargetFile, kClearingLine, loc::kWriteTemp);
  rt.files.Close(kTargetFile, loc::kCloseTemp);
  rt.files.Delete(state.temp_name, loc::kDeleteTemp);
}

}  // namespace

void Program(c_runtime::Runtime& rt) {
  std::optional<RunState> parsed = ReadCommandLine(rt.strings, rt.CommandTail(loc::kCommandTail));
  if (c_runtime::Failed()) return;
  // The names as typed, and the rooms for the files that links lead to: the
  // resolved views are of these, which no string operation moves.
  std::string source_typed, target_typed;
  std::string source_room(kLinkRoom, '\0'), target_room(kLinkRoom, '\0');
  std::optional<job::ResolvedFiles> run_files;
  if (parsed) {
    source_typed = parsed->source_name.view();
    target_typed = parsed->target_name.view();
    run_files = job::FilesOfRun(rt.dos_files, source_typed, target_typed, std::string(parsed->temp_name.view()),
                                source_room, target_room);
  }
  if (!run_files) {
    ShowUsageScreen(rt);
    return;
  }
  RunState& state = *parsed;
  // A source or target that is a symbolic link: the run reads or writes the
  // file it leads to.
  if (run_files->source != state.source_name.view()) {
    state.source_name = rt.strings.Text(run_files->source, loc::kSourceFile);
  }
  if (run_files->target != state.target_name.view()) {
    state.target_name = rt.strings.Text(run_files->target, loc::kTargetFile);
  }
  if (c_runtime::Failed()) return;
  rt.console.Flush();  // the run may wait for the lock: nothing shown waits with it
  job::RunLock lock(rt.dos_files, run_files->source, run_files->target, std::string(state.temp_name.view()));

  rt.console.LineBreak();
  // The target made here is the one that pass 1 writes.
  rt.files.OutputOpen(state.target_name, kTargetFile, loc::kOpenTarget,
                      job::TargetFileFor(1, static_cast<int>(state.pass_count)));
  rt.files.Close(kTargetFile, loc::kCloseTarget);
  for (state.pass_number = 1; state.pass_number <= state.pass_count;
       state.pass_number = c_runtime::Store(c_runtime::Real{state.pass_number} + 1,
                                            loc::kPassNumber)) {
    if (ScalingPass(rt, state) != PassOutcome::kWritten) return;
    ClearTempName(rt, state);
    rt.files.Rename(state.target_name, state.temp_name, loc::kRenameTargetToTemp);
    state.source_name = rt.strings.Copy(state.temp_name, loc::kSourceIsTemp);
    if (c_runtime::Failed()) return;
  }
  rt.files.Rename(state.temp_name, state.target_name, loc::kRenameTempToTarget);
}

int Run(dos::Platform& platform, std::span<const std::string> args,
        const c_runtime::MachineFacts& facts) {
  // The command tail of the arguments, as a POSIX host makes it: joined with
  // one blank.
  std::string tail;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += args[i];
  }
  return RunCommandTail(platform, tail, facts);
}

int RunCommandTail(dos::Platform& platform, std::string_view tail,
                   const c_runtime::MachineFacts& facts) {
  return c_runtime::RunProgram(platform, facts, c_runtime::CommandTail(tail), Program);
}

}  // namespace haldup::edition_c
