#include "edition_c/runtime/runtime.h"

#include <exception>
#include <memory>
#include <new>

#include "edition_c/runtime/failure_report.h"

namespace haldup::c_runtime {
namespace {

// The source and the target (or the temp file).
constexpr int kFilesOpenAtOnce = 2;

}  // namespace

Runtime::Runtime(dos::Platform& platform, Console& run_console, std::string command_tail)
    : console(run_console),
      strings(space),
      dos_files(platform.files),
      files(dos_files, space),
      command_tail_(std::move(command_tail)) {
  // The buffers of the two files the program keeps open, before it runs.
  if (!dos_files.MakeBuffers(kFilesOpenAtOnce)) throw std::bad_alloc();
}

ByteString Runtime::CommandTail(At at) { return strings.Text(command_tail_, at); }

int RunProgram(dos::Platform& platform, const MachineFacts& facts, std::string command_tail,
               const Program& program) {
  Console console(platform.console);
  console.SetColours();
  std::optional<std::string_view> refusal = StartUpRefusal(facts);
  if (!refusal) {
    SetUpFloatingPoint();
    try {
      // On the heap: the run-time's tables would make this frame the
      // deepest of the program.
      auto rt = std::make_unique<Runtime>(platform, console, std::move(command_tail));
      try {
        program(*rt);
      } catch (const RuntimeError& error) {
        WriteFailureReport(console, error);
      }
      rt->files.CloseAll();
    } catch (const std::exception&) {
      // The string space or a file buffer could not be had after all, or
      // other memory the library needed (bad_alloc, length_error).
      refusal = kTooBig;
    }
  }
  if (refusal) console.TextWrite(*refusal);
  console.ResetColours();
  return 0;
}

std::string CommandTail(std::string_view host_tail) {
  size_t first = host_tail.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(host_tail.substr(first));
}

}  // namespace haldup::c_runtime
