#include "edition_c/command_line.h"
#include "edition_c/edition_c.h"
#include "edition_c/locations.h"
#include "edition_c/scaling_pass.h"
#include "job/names.h"
#include "job/run.h"

namespace haldup::edition_c {
namespace {

using c_runtime::NameField;
using c_runtime::Strings;

// Clearing leaves one line in the temp file before deleting it.
constexpr std::string_view kClearingLine = " ";

// The run-time's fields for the names that the program hands to the file
// services itself: the names as typed (the temp name's for the whole run), and
// the rooms for the files that links lead to.
enum ProgramName : int { kSourceTyped, kTargetTyped, kTempTyped, kSourceLink, kTargetLink };
static_assert(kTargetLink < c_runtime::Runtime::kProgramNames);

// Clears the temp name (the rule of job::TempNameIsALink); a link goes by
// itself, any other file by output open (emptying it), one line written,
// close, delete.
void ClearTempName(c_runtime::Runtime& rt, const RunState& state) {
  if (c_runtime::Failed()) return;
  const std::string_view temp = rt.program_name(kTempTyped).view();
  if (!temp.empty() && job::TempNameIsALink(rt.dos_files, temp)) {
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
  NameField& source_typed = rt.program_name(kSourceTyped);
  NameField& target_typed = rt.program_name(kTargetTyped);
  NameField& temp_typed = rt.program_name(kTempTyped);
  // A name longer than the host's file services take (none, where they take
  // any string) skips the steps that hand them the names: the first file
  // operation on it fails as they fail it.
  const bool held = parsed && source_typed.Hold(parsed->source_name) && target_typed.Hold(parsed->target_name) &&
                    temp_typed.Hold(parsed->temp_name);
  // The resolved views are of the typed names or of the rooms, which no
  // string operation moves.
  std::optional<job::ResolvedFiles> run_files;
  if (held) {
    run_files = job::FilesOfRun(rt.dos_files, source_typed.view(), target_typed.view(), temp_typed.view(),
                                rt.program_name(kSourceLink).room(), rt.program_name(kTargetLink).room());
  }
  if (!parsed || (held && !run_files)) {
    ShowUsageScreen(rt);
    return;
  }
  RunState& state = *parsed;
  std::optional<job::RunLock> lock;
  // However the program returns, the file table closes what is still open
  // before the run's turn goes (this goes first, the lock after it): closing
  // writes out buffered bytes and sets the files' lengths, which belong to
  // this run's turn. RunProgram writes the failure report after that.
  struct ClosedBeforeTheTurnGoes {
    c_runtime::FileTable& table;
    ~ClosedBeforeTheTurnGoes() { table.CloseAll(); }
  } closed_first{rt.files};
  if (held) {
    // A source or target that is a symbolic link: the run reads or writes the
    // file it leads to.
    if (Strings::Compare(state.source_name, run_files->source) != 0) {
      state.source_name = rt.strings.Text(run_files->source, loc::kResolvedSource);
    }
    if (Strings::Compare(state.target_name, run_files->target) != 0) {
      state.target_name = rt.strings.Text(run_files->target, loc::kResolvedTarget);
    }
    if (c_runtime::Failed()) return;
    rt.console.Flush();  // the run may wait for the lock: nothing shown waits with it
    lock.emplace(rt.dos_files, run_files->source, run_files->target, temp_typed.view());
  }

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

int RunCommandTail(dos::Platform& platform, std::string_view tail,
                   const c_runtime::MachineFacts& facts) {
  return c_runtime::RunProgram(platform, facts, c_runtime::CommandTail(tail), Program);
}

}  // namespace haldup::edition_c
