#include <cstddef>
#include <cstdint>

#include "dos_runtime/interrupts.h"
#include "dos_runtime/program.h"

int main();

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
}

namespace haldup::dos_runtime {
namespace {

// Shrinks the program's memory block (INT 21h 4Ah) to the PSP, the code and
// the data segment: DOS gave it what the MZ header asks, and may have given
// more.
void ShrinkMemoryBlock() {
  uint16_t data_paragraphs = static_cast<uint16_t>((reinterpret_cast<uintptr_t>(__segment_end) + 15) / 16);
  uint16_t paragraphs = static_cast<uint16_t>(DataSegment() - PspSegment() + data_paragraphs);
  uint16_t function = 0x4A00;
  asm volatile(
      "pushw %%es\n\t"
      "mov %w2, %%es\n\t"
      "push %%ebp\n\t"
      "int $0x21\n\t"
      "pop %%ebp\n\t"
      "popw %%es"
      : "+a"(function), "+b"(paragraphs)
      : "r"(PspSegment())
      : "memory", "cc");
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
  Exit(static_cast<uint8_t>(main()));
}

// What the C++ ABI asks of a run-time without exceptions.
extern "C" {
void* __dso_handle = nullptr;
// Destructors of static objects are never run (program.h).
int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
[[noreturn]] void __cxa_pure_virtual() { haldup::dos_runtime::Exit(haldup::dos_runtime::kInternalFaultStatus); }
[[noreturn]] void abort() { haldup::dos_runtime::Exit(haldup::dos_runtime::kInternalFaultStatus); }
}
