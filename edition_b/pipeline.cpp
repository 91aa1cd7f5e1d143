// Edition B's command line checks and pass pipeline.
#include <array>
#include <memory>
#include <new>

#include "dos/error.h"
#include "dos/files.h"
#include "edition_b/command_line.h"
#include "edition_b/edition_b.h"
#include "edition_b/failure_report.h"
#include "edition_b/record_file.h"
#include "edition_b/run_end.h"
#include "edition_b/scaling_pass.h"
#include "edition_b/screen.h"
#include "job/names.h"
#include "job/run.h"
#include "job/texts.h"

namespace haldup::edition_b {
namespace {

// What goes into the file that clearing the temp name makes; it is deleted at
// once, so any content will do.
constexpr std::array<uint8_t, kHeaderRecord> kClearingRecord{};

// A pass holds the source and the target open; clearing holds the temp file.
constexpr int kFilesOpenAtOnce = 2;
// The stack of edition B's deepest run, measured (job::StackIsEnough).
constexpr uint64_t kStackNeeded = 16 * 1024;

// Clears the temp name; a file of that name goes by create with header records
// (emptying it), one record written, close, delete. False when the run ended.
bool ClearTempName(dos::Files& files, RecordFile& temp, std::string_view temp_name,
                   FailureReport& report) {
  if (job::TempNameIsALink(files, temp_name)) {
    return report.Check(IoCodeOf(files.DeleteLink(temp_name)), place::kClearDelete);
  }
  // Made for no one but the owner, as every file of a run that is not its result.
  return report.Check(temp.Create(temp_name, kHeaderRecord, dos::NewFile::kPrivate), place::kClearCreate) &&
         report.Check(temp.Write(kClearingRecord.data()), place::kClearWrite) &&
         report.Check(temp.Close(), place::kClearClose) &&
         report.Check(DeleteFile(files, temp_name), place::kClearDelete);
}

// The run ends without the memory it needs: the text on the screen, and the
// status that says so (a break at that text ends the run as a break).
bool NoMemory(Screen& screen, RunEnd& end) {
  if (!screen.Message(dos::kTooBigMessage)) return false;
  return end.End(job::kNoMemoryStatus);
}

// The run from the command tail on: true when it went through (exit status 0),
// false when it ended early with the status in `end`.
bool RunToEnd(dos::Files& files, Screen& screen, FailureReport& report, RunEnd& end, TailPieces tail) {
  std::optional<RunState> parsed = ParseCommandLine(tail);
  // The names as the file operations use them: the files that the source and
  // the target lead to, in fields of the names' size.
  RunState::Field source_file, target_file;
  std::optional<job::ResolvedFiles> resolved;
  if (parsed) {
    resolved = job::FilesOfRun(files, FileName(parsed->source_name), FileName(parsed->target_name),
                               FileName(parsed->temp_name), source_file.Room(), target_file.Room());
  }
  if (!resolved) return screen.Usage();
  RunState& state = *parsed;
  const std::string_view temp_name = FileName(state.temp_name);  // the field never changes
  source_file.Assign(resolved->source);
  target_file.Assign(resolved->target);

  // Every buffer of the run, before any file is touched.
  std::unique_ptr<RecordBuffers> buffers(new (std::nothrow) RecordBuffers());
  std::unique_ptr<RunFiles> run_files(new (std::nothrow) RunFiles(files));
  if (!buffers || !run_files || !files.MakeBuffers(kFilesOpenAtOnce) || !job::StackIsEnough(kStackNeeded)) {
    return NoMemory(screen, end);
  }

  // The run may wait for the lock: nothing shown waits with it.
  if (!screen.Flush()) return false;
  // A break while the run waits for its turn ends it there, before it has
  // touched a file.
  job::RunLock lock(files, source_file, target_file, temp_name, [&] { return screen.ActOnPendingBreak(); });
  if (lock.ended()) return false;
  // A break that comes during a file operation between the passes, which no
  // screen text follows, ends the run as soon as the operation returns, as
  // one during the rows does.
  if (!ClearTempName(files, run_files->temp, temp_name, report) || !screen.ActOnPendingBreak()) return false;
  for (state.pass_number = 1; state.pass_number <= state.pass_count; ++state.pass_number) {
    if (!ScalingPass(state, source_file, target_file, *buffers, *run_files, files, screen, report, end) ||
        !ClearTempName(files, run_files->temp, temp_name, report) || !screen.ActOnPendingBreak() ||
        !report.Check(RenameFile(files, target_file, temp_name), place::kRenameTarget) ||
        !screen.ActOnPendingBreak()) {
      return false;
    }
    state.source_name = state.temp_name;
    source_file.Assign(temp_name);
  }
  return report.Check(RenameFile(files, temp_name, target_file), place::kFinalRename) &&
         screen.ActOnPendingBreak();
}

int RunOnPieces(dos::Platform& platform, TailPieces tail) {
  platform.console.CatchBreak();
  dos::Files files(platform.files);
  RunEnd end;
  Screen screen(platform.console, end);
  FailureReport report(platform.console, end);
  return RunToEnd(files, screen, report, end, tail) ? 0 : end.exit_status();
}

}  // namespace

// The arguments are the pieces of the tail they make (TailPieces): no copy
// of them is joined.
int Run(dos::Platform& platform, std::span<const std::string_view> args) { return RunOnPieces(platform, args); }

int RunCommandTail(dos::Platform& platform, std::string_view tail) {
  return RunOnPieces(platform, TailPieces(&tail, 1));
}

}  // namespace haldup::edition_b
