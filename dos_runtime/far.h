// Bytes outside the program's data segment (the BIOS's data, the video
// memory), reached through FS, which code built with -m16 never uses.
#pragma once

#include <cstdint>

namespace haldup::dos_runtime {

inline uint8_t PeekByte(uint16_t segment, uint16_t offset) {
  uint8_t value;
  asm volatile("mov %w1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(value) : "r"(segment), "r"(static_cast<uint32_t>(offset)) : "memory");
  return value;
}

inline uint16_t PeekWord(uint16_t segment, uint16_t offset) {
  uint16_t value;
  asm volatile("mov %w1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(value) : "r"(segment), "r"(static_cast<uint32_t>(offset)) : "memory");
  return value;
}

inline void PokeByte(uint16_t segment, uint16_t offset, uint8_t value) {
  asm volatile("mov %w0, %%fs\n\tmovb %b2, %%fs:(%1)" : : "r"(segment), "r"(static_cast<uint32_t>(offset)), "q"(value) : "memory");
}

inline void PokeWord(uint16_t segment, uint16_t offset, uint16_t value) {
  asm volatile("mov %w0, %%fs\n\tmovw %w2, %%fs:(%1)" : : "r"(segment), "r"(static_cast<uint32_t>(offset)), "r"(value) : "memory");
}

// The BIOS's data area.
inline constexpr uint16_t kBiosData = 0x40;

}  // namespace haldup::dos_runtime
