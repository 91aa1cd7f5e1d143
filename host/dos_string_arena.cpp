// The string arena on DOS: a segment of its own, had from DOS's free memory
// (the run-time has shrunk the program's block at its start, so the rest of
// conventional memory is free), reached through FS for reads and through ES,
// saved and restored around each copy, for writes. Offsets are 16-bit and
// every range stays inside the segment, so each string instruction works
// within the segment's 64 KiB limit. Copies and fills go four bytes a step
// and the last 0 to 3 bytes one at a time: a repeated string instruction
// costs about the same for each step whatever its width, and the rows that
// edition C moves in and out of the arena go in a quarter of the steps.
#include "host/string_arena.h"

namespace haldup::host {
namespace {

uint16_t SegmentOf(Arena arena) { return static_cast<uint16_t>(arena.base); }

}  // namespace

Arena MakeArena(uint32_t size) {
  if (size == 0 || size > 0x10000) return Arena{};
  uint16_t ax = 0x4800;
  uint16_t paragraphs = static_cast<uint16_t>((size + 15) / 16);
  uint8_t carry;
  asm volatile("push %%ebp\n\tint $0x21\n\tpop %%ebp\n\tsetc %2"
               : "+a"(ax), "+b"(paragraphs), "=qm"(carry)
               :
               : "memory", "cc");
  if (carry != 0) return Arena{};
  return Arena{ax};
}

void FreeArena(Arena arena) {
  if (arena.base == 0) return;
  asm volatile("pushw %%es\n\tmov %w1, %%es\n\tpush %%ebp\n\tint $0x21\n\tpop %%ebp\n\tpopw %%es"
               :
               : "a"(static_cast<uint16_t>(0x4900)), "r"(SegmentOf(arena))
               : "memory", "cc");
}

uint8_t ArenaByte(Arena arena, uint32_t at) {
  uint8_t value;
  asm volatile("mov %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(SegmentOf(arena)), "r"(at) : "memory");
  return value;
}

void SetArenaByte(Arena arena, uint32_t at, uint8_t value) {
  asm volatile("mov %w0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(SegmentOf(arena)), "r"(at), "q"(value) : "memory");
}

void ArenaRead(Arena arena, uint32_t at, void* to, size_t n) {
  uint32_t source = at;
  size_t fours = n >> 2;
  asm volatile("mov %w3, %%fs\n\trep movsl %%fs:(%%esi), %%es:(%%edi)\n\t"
               "mov %4, %%ecx\n\trep movsb %%fs:(%%esi), %%es:(%%edi)"
               : "+S"(source), "+D"(to), "+c"(fours)
               : "r"(SegmentOf(arena)), "r"(n & 3)
               : "memory");
}

void ArenaWrite(Arena arena, uint32_t at, const void* from, size_t n) {
  uint32_t destination = at;
  size_t fours = n >> 2;
  asm volatile("pushw %%es\n\tmov %w3, %%es\n\trep movsl %%ds:(%%esi), %%es:(%%edi)\n\t"
               "mov %4, %%ecx\n\trep movsb %%ds:(%%esi), %%es:(%%edi)\n\tpopw %%es"
               : "+S"(from), "+D"(destination), "+c"(fours)
               : "r"(SegmentOf(arena)), "r"(n & 3)
               : "memory");
}

void ArenaMove(Arena arena, uint32_t to, uint32_t from, size_t n) {
  if (n == 0 || to == from) return;
  if (to < from || to >= from + n) {
    // Upwards, four bytes a step: each step reads its four bytes before it
    // writes any, so a destination below an overlapping source is safe.
    size_t fours = n >> 2;
    asm volatile("pushw %%es\n\tmov %w3, %%es\n\trep movsl %%es:(%%esi), %%es:(%%edi)\n\t"
                 "mov %4, %%ecx\n\trep movsb %%es:(%%esi), %%es:(%%edi)\n\tpopw %%es"
                 : "+S"(from), "+D"(to), "+c"(fours)
                 : "r"(SegmentOf(arena)), "r"(n & 3)
                 : "memory");
  } else {
    // The destination overlaps above the source: from the last byte down.
    from += static_cast<uint32_t>(n - 1);
    to += static_cast<uint32_t>(n - 1);
    asm volatile("pushw %%es\n\tmov %w3, %%es\n\tstd\n\trep movsb %%es:(%%esi), %%es:(%%edi)\n\tcld\n\tpopw %%es"
                 : "+S"(from), "+D"(to), "+c"(n)
                 : "r"(SegmentOf(arena))
                 : "memory");
  }
}

void ArenaFill(Arena arena, uint32_t at, uint8_t value, size_t n) {
  size_t fours = n >> 2;
  asm volatile("pushw %%es\n\tmov %w3, %%es\n\trep stosl %%eax, %%es:(%%edi)\n\t"
               "mov %4, %%ecx\n\trep stosb %%al, %%es:(%%edi)\n\tpopw %%es"
               : "+D"(at), "+c"(fours)
               : "a"(value * 0x01010101u), "r"(SegmentOf(arena)), "r"(n & 3)
               : "memory");
}

int ArenaCompare(Arena arena, uint32_t at, const void* other, size_t n) {
  const auto* bytes = static_cast<const uint8_t*>(other);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t a = ArenaByte(arena, at + static_cast<uint32_t>(i));
    if (a != bytes[i]) return a < bytes[i] ? -1 : 1;
  }
  return 0;
}

int ArenaCompareWithin(Arena arena, uint32_t a, uint32_t b, size_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t x = ArenaByte(arena, a + i);
    const uint8_t y = ArenaByte(arena, b + i);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int32_t ArenaFindByte(Arena arena, uint32_t at, size_t n, uint8_t value) {
  for (uint32_t i = 0; i < n; ++i) {
    if (ArenaByte(arena, at + i) == value) return static_cast<int32_t>(at + i);
  }
  return -1;
}

}  // namespace haldup::host
