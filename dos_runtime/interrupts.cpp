/*
 * Reads and replaces interrupt vectors through DOS, and turns what the assembly handlers record
 * into values that callers poll. Handlers and callers share two volatile variables, which the Take
 * functions read and reset. RestoreVectors acts only after CatchBreak has saved the old vectors.
 */
#include "dos_runtime/interrupts.h"

extern "C" {
// Written by the handlers in interrupts.S.
volatile uint16_t haldup_device_error;  // 1 + the device error; 0 when none
volatile uint8_t haldup_break_seen;
void haldup_critical_error();
void haldup_break();
}

namespace haldup::dos_runtime {
namespace {

bool break_hooked = false;
FarAddress old_ctrl_break;  // INT 1Bh
FarAddress old_ctrl_c;      // INT 23h

uint16_t CodeSegment() {
  uint16_t segment;
  asm("mov %%cs, %w0" : "=r"(segment));
  return segment;
}

FarAddress Handler(void (*handler)()) {
  return {static_cast<uint16_t>(reinterpret_cast<uintptr_t>(handler)), CodeSegment()};
}

}  // namespace

FarAddress GetVector(uint8_t number) {
  uint16_t ax = static_cast<uint16_t>(0x3500 | number);
  uint16_t segment, offset;
  // DOS returns the vector in ES:BX; ES is restored because compiled code expects it to equal DS.
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "mov %%es, %w1\n\t"
      "popw %%es"
      : "+a"(ax), "=r"(segment), "=b"(offset)
      :
      : "cc");
  return {offset, segment};
}

void SetVector(uint8_t number, FarAddress handler) {
  // DOS takes the new vector in DS:DX, so DS leaves the data segment only around the call.
  asm volatile(
      "pushw %%ds\n\t"
      "mov %w2, %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      :
      : "a"(static_cast<uint16_t>(0x2500 | number)), "d"(handler.offset), "r"(handler.segment)
      : "memory", "cc");
}

void InstallCriticalErrorHandler() { SetVector(0x24, Handler(haldup_critical_error)); }

int TakeDeviceError() {
  // A stored 0 gives -1 (none); a stored 1 gives device error 0.
  int error = static_cast<int>(haldup_device_error) - 1;
  haldup_device_error = 0;
  return error;
}

void ClearDeviceError() { haldup_device_error = 0; }

void CatchBreak() {
  // A second pass would save haldup_break as the old vector, losing the original.
  if (break_hooked) return;
  old_ctrl_break = GetVector(0x1B);
  old_ctrl_c = GetVector(0x23);
  SetVector(0x1B, Handler(haldup_break));
  SetVector(0x23, Handler(haldup_break));
  break_hooked = true;
}

bool TakeBreak() {
  bool seen = haldup_break_seen != 0;
  haldup_break_seen = 0;
  return seen;
}

void RestoreVectors() {
  if (!break_hooked) return;
  SetVector(0x1B, old_ctrl_break);
  SetVector(0x23, old_ctrl_c);
  break_hooked = false;
}

}  // namespace haldup::dos_runtime
