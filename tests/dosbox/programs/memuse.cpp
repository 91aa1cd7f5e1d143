// MEMUSE.EXE A ARGUMENTS...   or   MEMUSE.EXE B TAIL
//
// Runs edition A on the arguments after the first word, or edition B on the
// command tail after it, in this program, over the real DOS host, as
// HALDUP-A.EXE and HALDUP-B.EXE run them (their main.cpp), with the stack
// that they have (the same STACK) and the free part of it painted first.
// Then writes to MEMUSE.TXT in the current folder one line:
//   "status S stack N of M heap H of K"
// S the edition's exit status, N the most bytes of stack used (from SP as
// the program started: the start-up's frames, main's and the run's, and
// whatever interrupt handlers put there meanwhile), M the stack there is,
// H the most of the heap ever in use, K the heap there is.
#include <cstdint>
#include <cstring>

#include "dos/error.h"
#include "dos/platform.h"
#include "dos_runtime/dos_calls.h"
#include "dos_runtime/program.h"
#include "edition_a/edition_a.h"
#include "edition_b/edition_b.h"
#include "host/command_line.h"
#include "host/end_on_terminate.h"
#include "host/files.h"
#include "host/holding_console.h"
#include "job/run.h"
#include "tests/dosbox/programs/words.h"

extern "C" {
extern uint8_t __stack_bottom[];
extern uint8_t __stack_top[];
extern char __heap_start[];
extern char __heap_end[];
}

namespace {

constexpr uint8_t kPaint = 0xA5;
// Left alone below SP while painting: the painting's own calls.
constexpr uint32_t kBelowSp = 64;

uintptr_t StackPointer() {
  uintptr_t sp;
  asm volatile("mov %%esp, %0" : "=r"(sp));
  return sp;
}

void Paint() {
  const uintptr_t end = StackPointer() - kBelowSp;
  for (uint8_t* p = __stack_bottom; reinterpret_cast<uintptr_t>(p) < end; ++p) *p = kPaint;
}

uint32_t StackUsed() {
  const uint8_t* p = __stack_bottom;
  while (p < __stack_top && *p == kPaint) ++p;
  return static_cast<uint32_t>(__stack_top - p);
}

// The tail after its first word.
std::string_view AfterFirstWord(std::string_view tail) {
  size_t at = 0;
  while (at < tail.size() && (tail[at] == ' ' || tail[at] == '\t')) ++at;
  while (at < tail.size() && tail[at] != ' ' && tail[at] != '\t') ++at;
  return tail.substr(at);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace haldup;
  const char edition = argc < 2 ? 0 : static_cast<char>(argv[1][0] | 0x20);
  if (edition != 'a' && edition != 'b') return 1;
  const bool edition_a = edition == 'a';
  host::EndOnTerminate(dos::kTooBigLine, edition_a ? host::TextPlace::kStandardOutput : host::TextPlace::kScreen,
                       job::kNoMemoryStatus);
  static const host::Arguments args(argc - 1, argv + 1);
  static const host::CommandTail tail(argc, argv);
  Paint();
  dos::Platform platform{host::RealFileSystem(), host::ProgramConsole()};
  const int status = edition_a ? edition_a::Run(platform, args.list())
                               : edition_b::RunCommandTail(platform, AfterFirstWord(tail.view()));
  platform.console.Flush();
  const uint32_t used = StackUsed();
  dosbox_test::Line line;
  line.Text("status ").Number(status).Text(" stack ").Unsigned(used).Text(" of ");
  line.Unsigned(dos_runtime::StackBytes()).Text(" heap ").Unsigned(dos_runtime::HeapHighWater()).Text(" of ");
  line.Unsigned(static_cast<uint64_t>(__heap_end - __heap_start)).Text("\r\n");
  dosbox_test::WriteWholeFile("MEMUSE.TXT", line.view());
  return status;
}
