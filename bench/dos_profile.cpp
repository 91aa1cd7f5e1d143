// PROFILE.EXE PROGRAM [TAIL...]
//
// Runs PROGRAM with the rest of the command tail (EXEC, INT 21h 4B00h), as
// TIMERUN.EXE does, with the PIT's channel 0 ticking kRate times faster than
// the BIOS's 18.2 a second; at each tick the handler
// (bench/dos_profile_tick.S) counts where the child's code was interrupted,
// by 8 bytes of its code segment. In DOSBox at fixed cycles the ticks come
// at even steps of emulated instructions, so the counts are the shares of
// the child's time by place in its code. Writes PROFILE.TXT in the current
// folder:
//   "segment S other N status X" and then one line "OFFSET COUNT" for each
//   8 bytes of code that met a tick (OFFSET their first byte's offset).
// S the child's code segment, N the ticks met outside it (DOS, the BIOS),
// X the child's exit status. bench/dos_profile.py names the functions.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bench/dos_bench.h"
#include "dos_runtime/dos_calls.h"
#include "dos_runtime/interrupts.h"
#include "dos_runtime/program.h"

extern "C" {
void profile_tick();
// Read and written by the handler.
volatile uint16_t profile_segment;
volatile uint16_t profile_floor;
volatile uint32_t profile_other;
volatile uint16_t profile_countdown;
volatile uint16_t profile_chain_every;
volatile uint16_t profile_counts[8192];
}

namespace {

namespace dos = haldup::dos_runtime;
using haldup::bench::Decimal;
using haldup::bench::SplitProgramLine;

// Channel 0 counts down from kDivisor instead of 65536: kRate ticks for each
// of the BIOS's, of which one goes on to the BIOS.
constexpr uint16_t kRate = 512;
constexpr uint16_t kDivisor = static_cast<uint16_t>(65536 / kRate);

void OutPort(uint16_t port, uint8_t value) { asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port)); }

// Channel 0 in mode 3 (square wave) with the given count (0 means 65536).
void SetChannel0(uint16_t count) {
  asm volatile("cli");
  OutPort(0x43, 0x36);
  OutPort(0x40, static_cast<uint8_t>(count));
  OutPort(0x40, static_cast<uint8_t>(count >> 8));
  asm volatile("sti");
}

uint16_t CodeSegment() {
  uint16_t segment;
  asm("mov %%cs, %w0" : "=r"(segment));
  return segment;
}

// A line of text and numbers, written as it is made.
class Lines {
 public:
  explicit Lines(uint16_t handle) : handle_(handle) {}
  void Text(std::string_view text) {
    for (char c : text) Put(c);
  }
  void Number(uint32_t n) {
    char digits[20];
    const size_t k = Decimal(n, digits);
    for (size_t i = 0; i < k; ++i) Put(digits[i]);
  }
  void End() {
    Put('\r');
    Put('\n');
  }
  ~Lines() { dos::Write(handle_, held_, size_); }

 private:
  void Put(char c) {
    if (size_ == sizeof held_) {
      dos::Write(handle_, held_, size_);
      size_ = 0;
    }
    held_[size_++] = c;
  }
  uint16_t handle_;
  char held_[512];
  size_t size_ = 0;
};

}  // namespace

int main() {
  const auto [program, rest] = SplitProgramLine(dos::CommandTail());
  if (program.empty()) return 1;

  profile_floor = CodeSegment();
  profile_chain_every = kRate;
  profile_countdown = kRate;
  const dos::FarAddress old_tick = dos::GetVector(0x08);
  asm volatile("movw %w0, %%cs:profile_old_tick\n\tmovw %w1, %%cs:profile_old_tick+2"
               :
               : "r"(old_tick.offset), "r"(old_tick.segment)
               : "memory");
  dos::SetVector(0x08, dos::FarAddress{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&profile_tick)),
                                       CodeSegment()});
  SetChannel0(kDivisor);
  const dos::DosResult run = dos::Execute(program, rest);
  SetChannel0(0);
  dos::SetVector(0x08, old_tick);
  if (!run.ok()) return 1;
  const dos::ChildEnd child = dos::ChildEndInfo();

  const dos::DosResult file = dos::Create("PROFILE.TXT", 0);
  if (!file.ok()) return 1;
  {
    Lines out(static_cast<uint16_t>(file.value));
    out.Text("segment ");
    out.Number(profile_segment);
    out.Text(" other ");
    out.Number(profile_other);
    out.Text(" status ");
    out.Number(child.status);
    out.End();
    for (uint32_t i = 0; i < 8192; ++i) {
      if (profile_counts[i] == 0) continue;
      out.Number(i * 8);
      out.Text(" ");
      out.Number(profile_counts[i]);
      out.End();
    }
  }
  dos::Close(static_cast<uint16_t>(file.value));
  return 0;
}
