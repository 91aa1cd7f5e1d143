// TIMERUN.EXE PROGRAM [TAIL...]
//
// Runs PROGRAM with the rest of the command tail, as COMMAND.COM would (EXEC,
// INT 21h 4B00h), and writes to TIMERUN.TXT in the current folder one line:
//   "clocks N status S"
// N the PIT clocks (1193182 a second) of emulated time from just before the
// EXEC to just after it: the BIOS's tick count (0040:006C, one tick each
// 65536 clocks) and channel 0's count within the tick, read together with
// the interrupts off. Channel 0 runs in mode 2 meanwhile, at the BIOS's rate:
// in the BIOS's mode 3 (a square wave) the count runs down twice a tick, by
// two at each clock, and a count read within the tick could be off by half
// a tick (27 ms). In DOSBox at fixed cycles this is emulated time, what
// the emulated instructions cost, where the wall time adds what DOSBox does
// on the host in between (bench/dos_speed.py sets the two side by side).
// S the program's exit status. Status 1 when PROGRAM cannot be run.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bench/dos_bench.h"
#include "dos_runtime/dos_calls.h"
#include "dos_runtime/far.h"
#include "dos_runtime/program.h"

namespace {

namespace dos = haldup::dos_runtime;
using haldup::bench::Decimal;
using haldup::bench::SplitProgramLine;

uint8_t InPort(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void OutPort(uint16_t port, uint8_t value) { asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port)); }

// Channel 0 in `mode` (2 or 3), counting from 65536: the BIOS's rate.
void SetChannel0Mode(uint8_t mode) {
  asm volatile("cli");
  OutPort(0x43, static_cast<uint8_t>(0x30 | mode << 1));  // channel 0, low then high byte
  OutPort(0x40, 0);
  OutPort(0x40, 0);
  asm volatile("sti");
}

// The clocks since midnight, as the BIOS counts its ticks, with the part of
// the current tick from channel 0 (which counts down from 65536).
uint64_t Clocks() {
  asm volatile("cli");
  OutPort(0x43, 0x00);  // latch channel 0
  const uint8_t low = InPort(0x40);
  const uint8_t high = InPort(0x40);
  uint32_t ticks = uint32_t{dos::PeekWord(dos::kBiosData, 0x6C)} | uint32_t{dos::PeekWord(dos::kBiosData, 0x6E)} << 16;
  // A tick due but not yet counted: the IRQ 0 line is pending at the PIC.
  OutPort(0x20, 0x0A);  // read the interrupt request register
  const bool pending = (InPort(0x20) & 1) != 0;
  asm volatile("sti");
  const uint16_t count = static_cast<uint16_t>(low | high << 8);
  const uint32_t within = 65536u - (count == 0 ? 65536u : count);
  if (pending && within < 32768) ++ticks;
  return uint64_t{ticks} * 65536 + within;
}

}  // namespace

int main() {
  const auto [program, rest] = SplitProgramLine(dos::CommandTail());
  if (program.empty()) return 1;

  SetChannel0Mode(2);
  const uint64_t before = Clocks();
  const dos::DosResult run = dos::Execute(program, rest);
  const uint64_t after = Clocks();
  SetChannel0Mode(3);
  if (!run.ok()) return 1;
  const dos::ChildEnd child = dos::ChildEndInfo();

  char line[64];
  size_t n = 0;
  for (char c : std::string_view("clocks ")) line[n++] = c;
  n += Decimal(after - before, line + n);
  for (char c : std::string_view(" status ")) line[n++] = c;
  n += Decimal(child.status, line + n);
  line[n++] = '\r';
  line[n++] = '\n';
  const dos::DosResult file = dos::Create("TIMERUN.TXT", 0);
  if (!file.ok()) return 1;
  dos::Write(static_cast<uint16_t>(file.value), line, n);
  dos::Close(static_cast<uint16_t>(file.value));
  return 0;
}
