#include "edition_c/runtime/runtime.h"

#include <memory>
#include <new>

#include "edition_c/runtime/failure_report.h"
#include "host/sizes.h"

namespace haldup::c_runtime {
namespace {

// The source and the target (or the temp file).
constexpr int kFilesOpenAtOnce = 2;

}  // namespace

Runtime::Runtime(dos::Platform& platform, Console& run_console, std::string_view command_tail,
                 size_t longest_name)
    : console(run_console),
      strings(space),
      dos_files(platform.files),
      files(dos_files, space, longest_name),
      command_tail_(command_tail),
      program_name_bytes_(new (std::nothrow) char[kProgramNames * longest_name]) {
  if (program_name_bytes_) {
    for (int i = 0; i < kProgramNames; ++i) {
      program_names_[i].Attach(program_name_bytes_.get() + i * longest_name, longest_name);
    }
  }
  // The buffers of the two files the program keeps open, before it runs.
  ready_ = space.made() && files.made() && program_name_bytes_ && dos_files.MakeBuffers(kFilesOpenAtOnce);
}

uint64_t MemoryNeeded(size_t longest_name) {
  // Each file buffer is aligned: up to an alignment's worth more for each.
  constexpr uint64_t kBufferAlignment = host::kFileBufferAlignment;
  return sizeof(Runtime) + StringSpace::kOwnMemory + FileTable::NameBytes(longest_name) +
         uint64_t{Runtime::kProgramNames} * longest_name +
         kFilesOpenAtOnce * (uint64_t{dos::kBufferSize} + kBufferAlignment);
}

ByteString Runtime::CommandTail(At at) { return strings.Text(command_tail_, at); }

int RunProgram(dos::Platform& platform, const MachineFacts& facts, std::string_view command_tail,
               ProgramEntry program) {
  Console console(platform.console);
  console.SetColours();
  std::optional<std::string_view> refusal = StartUpRefusal(facts);
  if (!refusal) {
    SetUpFloatingPoint();
    TakeRunError();  // the run starts with no error
    // On the heap: the run-time's tables would make this frame the
    // deepest of the program.
    std::unique_ptr<Runtime> rt(new (std::nothrow) Runtime(platform, console, command_tail, facts.longest_name));
    if (rt && rt->ready()) {
      program(*rt);
      if (std::optional<RuntimeError> error = TakeRunError()) WriteFailureReport(console, *error);
      rt->files.CloseAll();
    } else {
      // The string space or a file buffer could not be had after all.
      refusal = kTooBig;
    }
  }
  if (refusal) console.TextWrite(*refusal);
  console.ResetColours();
  return 0;
}

std::string_view CommandTail(std::string_view host_tail) {
  size_t first = 0;
  while (first < host_tail.size() && host_tail[first] == ' ') ++first;
  return {host_tail.data() + first, host_tail.size() - first};
}

}  // namespace haldup::c_runtime
