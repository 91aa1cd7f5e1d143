// A block of up to 64 KiB of memory of the program's own (edition C's string
// space), reached only through these functions, at offsets from the block's
// start. On most hosts it is heap memory and the functions are plain memory
// operations; on DOS it is a segment of its own beside the program's data
// segment (host/dos_string_arena.cpp), which the program's pointers cannot
// reach. Every range given lies within the block.
#pragma once

#include <cstddef>
#include <cstdint>

#ifndef HALDUP_HOST_DOS
#include <cstring>
#include <new>
#endif

namespace haldup::host {

// The block: its address, or on DOS its segment; 0 when there is none.
struct Arena {
  uintptr_t base = 0;
};

#ifndef HALDUP_HOST_DOS

inline Arena MakeArena(uint32_t size) { return Arena{reinterpret_cast<uintptr_t>(new (std::nothrow) uint8_t[size])}; }
inline void FreeArena(Arena arena) { delete[] reinterpret_cast<uint8_t*>(arena.base); }
inline uint8_t* ArenaAt(Arena arena, uint32_t at) { return reinterpret_cast<uint8_t*>(arena.base) + at; }

inline uint8_t ArenaByte(Arena arena, uint32_t at) { return *ArenaAt(arena, at); }
inline void SetArenaByte(Arena arena, uint32_t at, uint8_t value) { *ArenaAt(arena, at) = value; }
inline void ArenaRead(Arena arena, uint32_t at, void* to, size_t n) { std::memcpy(to, ArenaAt(arena, at), n); }
inline void ArenaWrite(Arena arena, uint32_t at, const void* from, size_t n) { std::memcpy(ArenaAt(arena, at), from, n); }
inline void ArenaMove(Arena arena, uint32_t to, uint32_t from, size_t n) {
  std::memmove(ArenaAt(arena, to), ArenaAt(arena, from), n);
}
inline void ArenaFill(Arena arena, uint32_t at, uint8_t value, size_t n) { std::memset(ArenaAt(arena, at), value, n); }
// memcmp of n bytes at `at` with n bytes outside the block.
inline int ArenaCompare(Arena arena, uint32_t at, const void* other, size_t n) {
  return std::memcmp(ArenaAt(arena, at), other, n);
}
// memcmp of n bytes at `a` with n bytes at `b`, both in the block.
inline int ArenaCompareWithin(Arena arena, uint32_t a, uint32_t b, size_t n) {
  return std::memcmp(ArenaAt(arena, a), ArenaAt(arena, b), n);
}
// The offset of the first `value` in the n bytes at `at`, or -1.
inline int32_t ArenaFindByte(Arena arena, uint32_t at, size_t n, uint8_t value) {
  const void* hit = std::memchr(ArenaAt(arena, at), value, n);
  return hit == nullptr ? -1 : static_cast<int32_t>(static_cast<const uint8_t*>(hit) - ArenaAt(arena, 0));
}

#else  // HALDUP_HOST_DOS

// A block of `size` bytes (at most 64 KiB) from DOS's free memory (INT 21h
// function 48h), given back by FreeArena (function 49h).
Arena MakeArena(uint32_t size);
void FreeArena(Arena arena);
uint8_t ArenaByte(Arena arena, uint32_t at);
void SetArenaByte(Arena arena, uint32_t at, uint8_t value);
void ArenaRead(Arena arena, uint32_t at, void* to, size_t n);
void ArenaWrite(Arena arena, uint32_t at, const void* from, size_t n);
void ArenaMove(Arena arena, uint32_t to, uint32_t from, size_t n);
void ArenaFill(Arena arena, uint32_t at, uint8_t value, size_t n);
int ArenaCompare(Arena arena, uint32_t at, const void* other, size_t n);
int ArenaCompareWithin(Arena arena, uint32_t a, uint32_t b, size_t n);
int32_t ArenaFindByte(Arena arena, uint32_t at, size_t n, uint8_t value);

#endif  // HALDUP_HOST_DOS

}  // namespace haldup::host
