#include <cstddef>
#include <cstdint>
#include <exception>

#include "dos_runtime/dos_calls.h"
#include "dos_runtime/interrupts.h"
#include "dos_runtime/program.h"

// main, in either form, called with argc and argv (startup.S: a caller that
// pops its own arguments may pass them to a main that takes none).
extern "C" int haldup_call_main(int argc, char** argv);

// Set by startup.S: the PSP's segment and its bytes 80h..FFh.
extern "C" {
uint16_t haldup_psp_segment;
uint8_t haldup_psp_tail[128];
extern uint16_t haldup_data_segment;  // in the code segment
}

// The linker script's table of constructors and the end of the segment.
extern "C" {
using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];
extern char __segment_end[];
extern char __stack_bottom[];
extern char __stack_top[];
}

namespace haldup::dos_runtime {
namespace {

// Shrinks the program's memory block (INT 21h 4Ah) to the PSP, the code and
// the data segment: DOS gave it what the MZ header asks, and may have given
// more.
void ShrinkMemoryBlock() {
  uint16_t data_paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__segment_end) + 15) / 16);
  uint16_t paragraphs = static_cast<uint16_t>(DataSegment() - PspSegment() + data_paragraphs);
  Resize(PspSegment(), paragraphs);
}

// The destructors of static objects, in the order their objects were made
// (__cxa_atexit), run backwards when main returns. A program of this
// run-time has a handful.
constexpr int kMostExitCalls = 32;
struct ExitCall {
  void (*function)(void*);
  void* object;
};
ExitCall exit_calls[kMostExitCalls];
int exit_call_count = 0;

void RunExitCalls() {
  while (exit_call_count > 0) {
    const ExitCall call = exit_calls[--exit_call_count];
    call.function(call.object);
  }
}

// argv: the tail's words, each ended by a NUL in a copy of the tail.
constexpr int kMostWords = 64;  // a tail of 126 bytes holds at most 63
char word_bytes[128];
char empty_name[1];
char* argv_words[kMostWords + 1];

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int SplitTail() {
  const std::string_view tail = CommandTail();
  int argc = 0;
  argv_words[argc++] = empty_name;
  for (size_t at = 0; argc < kMostWords;) {
    while (at < tail.size() && IsBlank(tail[at])) ++at;
    if (at >= tail.size()) break;
    argv_words[argc++] = word_bytes + at;
    for (; at < tail.size() && !IsBlank(tail[at]); ++at) word_bytes[at] = tail[at];
    word_bytes[at++] = 0;  // the tail holds at most 126 bytes
  }
  argv_words[argc] = nullptr;
  return argc;
}

}  // namespace

std::string_view CommandTail() {
  size_t length = haldup_psp_tail[0];
  if (length > 126) length = 126;
  const char* text = reinterpret_cast<const char*>(haldup_psp_tail + 1);
  // DOS ends the tail with a carriage return; the length byte should agree.
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\r') return std::string_view(text, i);
  }
  return std::string_view(text, length);
}

uint16_t PspSegment() { return haldup_psp_segment; }

uint32_t StackBytes() { return static_cast<uint32_t>(__stack_top - __stack_bottom); }

uint16_t DataSegment() {
  uint16_t segment;
  asm("mov %%ds, %w0" : "=r"(segment));
  return segment;
}

void Exit(uint8_t status) {
  RestoreVectors();
  asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00 | status)) : "memory");
  __builtin_unreachable();
}

}  // namespace haldup::dos_runtime

extern "C" [[noreturn]] void haldup_start_program() {
  using namespace haldup::dos_runtime;
  InstallCriticalErrorHandler();
  ShrinkMemoryBlock();
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
  const int argc = SplitTail();
  const int status = haldup_call_main(argc, argv_words);
  RunExitCalls();
  Exit(static_cast<uint8_t>(status));
}

// What the C++ ABI asks of a run-time without exceptions.
extern "C" {
void* __dso_handle = nullptr;
// A destructor of a static object, for when main returns (program.h); a
// full table refuses it (the object then stays as it is at the end).
int __cxa_atexit(void (*function)(void*), void* object, void*) {
  using haldup::dos_runtime::exit_call_count;
  if (exit_call_count == haldup::dos_runtime::kMostExitCalls) return -1;
  haldup::dos_runtime::exit_calls[exit_call_count++] = {function, object};
  return 0;
}
[[noreturn]] void __cxa_pure_virtual() { std::terminate(); }
[[noreturn]] void abort() { haldup::dos_runtime::Exit(haldup::dos_runtime::kInternalFaultStatus); }
}
