// Edition B's command line checks and pass pipeline.
#include <array>
#include <memory>

#include "dos/files.h"
#include "dos/record_file.h"
#include "edition_b/command_line.h"
#include "edition_b/edition_b.h"
#include "edition_b/failure_report.h"
#include "edition_b/run_end.h"
#include "edition_b/scaling_pass.h"
#include "edition_b/screen.h"

namespace haldup::edition_b {
namespace {

// What goes into the file that clearing the temp name makes; it is deleted at
// once, so any content will do.
constexpr std::array<uint8_t, kHeaderRecord> kClearingRecord{};

// Removes whatever file bears the temp name: create it with header records
// (emptying it), write one record, close it, delete it.
void ClearTempName(dos::Files& files, const std::string& temp_name, FailureReport& report) {
  // A symbolic link under the temp name goes by itself: creating it would
  // empty the file it points to. A name that cannot be looked up is left to
  // the create, which looks again and reports.
  if (files.IsLink(temp_name)) {
    report.Check(dos::IoCodeOf(files.DeleteLink(temp_name)), place::kClearDelete);
    return;
  }
  dos::RecordFile temp(files);
  report.Check(temp.Create(temp_name, kHeaderRecord), place::kClearCreate);
  report.Check(temp.Write(kClearingRecord.data()), place::kClearWrite);
  report.Check(temp.Close(), place::kClearClose);
  report.Check(dos::DeleteFile(files, temp_name), place::kClearDelete);
}

// A name pair that would make the run destroy a file it still needs: the target
// is the source (making the target empties the source), the source is the temp
// file (clearing the temp name removes it), the target is its own temp name
// (clearing removes each pass's result). Names are compared as the file
// operations use them.
bool NamesCollide(dos::Files& files, const RunState& state) {
  const std::string source = FileName(state.source_name);
  const std::string target = FileName(state.target_name);
  const std::string temp = FileName(state.temp_name);
  return files.SameFile(source, target) || files.SameFile(source, temp) ||
         files.SameFile(target, temp);
}

}  // namespace

int Run(dos::Platform& platform, std::span<const std::string> args) {
  return RunCommandTail(platform, CommandTail(args));
}

int RunCommandTail(dos::Platform& platform, std::string_view tail) {
  platform.console.CatchBreak();
  dos::Files files(platform.files);
  Screen screen(platform.console);
  FailureReport report(platform.console);
  try {
    std::optional<RunState> parsed = ParseCommandLine(tail);
    if (!parsed || NamesCollide(files, *parsed)) {
      screen.Usage();
      return 0;
    }
    RunState& state = *parsed;
    const std::string temp_name = FileName(state.temp_name);
    auto buffers = std::make_unique<PassBuffers>();

    ClearTempName(files, temp_name, report);
    for (state.pass_number = 1; state.pass_number <= state.pass_count; ++state.pass_number) {
      ScalingPass(state, *buffers, files, screen, report);
      ClearTempName(files, temp_name, report);
      report.Check(dos::RenameFile(files, FileName(state.target_name), temp_name),
                   place::kRenameTarget);
      state.source_name = state.temp_name;
    }
    report.Check(dos::RenameFile(files, temp_name, FileName(state.target_name)),
                 place::kFinalRename);
    return 0;
  } catch (const RunEnd& end) {
    return end.exit_status;
  }
}

}  // namespace haldup::edition_b
