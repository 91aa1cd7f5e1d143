// Edition B's command line checks and pass pipeline.
#include <array>
#include <memory>

#include "dos/files.h"
#include "edition_b/record_file.h"
#include "edition_b/command_line.h"
#include "edition_b/edition_b.h"
#include "edition_b/failure_report.h"
#include "edition_b/run_end.h"
#include "edition_b/scaling_pass.h"
#include "edition_b/screen.h"
#include "host/command_line.h"
#include "job/names.h"

namespace haldup::edition_b {
namespace {

// What goes into the file that clearing the temp name makes; it is deleted at
// once, so any content will do.
constexpr std::array<uint8_t, kHeaderRecord> kClearingRecord{};

// Clears the temp name; a file of that name goes by create with header records
// (emptying it), one record written, close, delete.
void ClearTempName(dos::Files& files, const std::string& temp_name, FailureReport& report) {
  job::ClearTempName(
      files, temp_name,
      [&] { report.Check(IoCodeOf(files.DeleteLink(temp_name)), place::kClearDelete); },
      [&] {
        RecordFile temp(files);
        report.Check(temp.Create(temp_name, kHeaderRecord), place::kClearCreate);
        report.Check(temp.Write(kClearingRecord.data()), place::kClearWrite);
        report.Check(temp.Close(), place::kClearClose);
        report.Check(DeleteFile(files, temp_name), place::kClearDelete);
      });
}

// The names collide (job::NamesCollide) as the file operations use them.
bool NamesCollide(dos::Files& files, const RunState& state) {
  return job::NamesCollide(files, FileName(state.source_name), FileName(state.target_name),
                           FileName(state.temp_name));
}

}  // namespace

int Run(dos::Platform& platform, std::span<const std::string> args) {
  return RunCommandTail(platform, host::CommandTail(args));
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
      report.Check(RenameFile(files, FileName(state.target_name), temp_name),
                   place::kRenameTarget);
      state.source_name = state.temp_name;
    }
    report.Check(RenameFile(files, temp_name, FileName(state.target_name)),
                 place::kFinalRename);
    return 0;
  } catch (const RunEnd& end) {
    return end.exit_status;
  }
}

}  // namespace haldup::edition_b
