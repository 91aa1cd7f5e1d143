// operator new and delete over the heap that the linker script sets aside in
// the data segment (__heap_start .. __heap_end): a list of blocks in address
// order, each a 16-byte header (its size, header included, and whether it
// is in use) before its bytes, found first-fit and merged with free
// neighbours when freed. Every block's bytes are aligned to 16, the
// alignment that plain `new` promises here; a larger alignment splits a
// free block before the aligned bytes.
//
// The nothrow forms yield nullptr when no block is large enough. The plain
// forms, which have no way to fail, end the program as an uncaught
// std::bad_alloc would: through the program's terminate handler, or, when it
// set none, with DOS's "insufficient memory" status (program.h).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>

#include "dos_runtime/program.h"

extern "C" char __heap_start[];
extern "C" char __heap_end[];

namespace haldup::dos_runtime {
namespace {

struct Block {
  uint32_t size;  // bytes, header included; a multiple of kHeader
  uint32_t used;
  uint32_t padding[2];
};
constexpr size_t kHeader = sizeof(Block);
static_assert(kHeader == 16);

// The smallest block worth splitting off: a header and 16 bytes.
constexpr size_t kSmallestBlock = 2 * kHeader;

bool heap_ready = false;
uint32_t high_water = 0;

Block* First() { return reinterpret_cast<Block*>(__heap_start); }
Block* Next(Block* b) { return reinterpret_cast<Block*>(reinterpret_cast<char*>(b) + b->size); }
bool IsEnd(Block* b) { return reinterpret_cast<char*>(b) >= __heap_end; }

// Whether the program has a heap at all (a program may link with none).
bool HasHeap() { return static_cast<size_t>(__heap_end - __heap_start) >= kSmallestBlock; }

void Ready() {
  if (heap_ready) return;
  heap_ready = true;
  First()->size = static_cast<uint32_t>(__heap_end - __heap_start);
  First()->used = 0;
}

// Splits `b` so that it keeps `size` bytes (header included) when the rest
// makes a block.
void Split(Block* b, size_t size) {
  if (b->size - size < kSmallestBlock) return;
  Block* rest = reinterpret_cast<Block*>(reinterpret_cast<char*>(b) + size);
  rest->size = static_cast<uint32_t>(b->size - size);
  rest->used = 0;
  b->size = static_cast<uint32_t>(size);
}

void* Allocate(size_t n, size_t alignment) {
  if (!HasHeap()) return nullptr;
  Ready();
  if (alignment < kHeader) alignment = kHeader;
  size_t heap_bytes = static_cast<size_t>(__heap_end - __heap_start);
  if (n > heap_bytes || alignment > heap_bytes) return nullptr;
  size_t need = kHeader + ((n + kHeader - 1) / kHeader) * kHeader;
  for (Block* b = First(); !IsEnd(b); b = Next(b)) {
    if (b->used) continue;
    uintptr_t start = reinterpret_cast<uintptr_t>(b);
    uintptr_t bytes = start + kHeader;
    uintptr_t aligned = (bytes + alignment - 1) / alignment * alignment;
    // A block moved up for its alignment leaves a free block before it.
    while (aligned != bytes && aligned - bytes < kSmallestBlock) aligned += alignment;
    uintptr_t lead = aligned - bytes;
    if (lead + need > b->size) continue;
    if (lead != 0) {
      Split(b, lead);
      b = Next(b);
    }
    Split(b, need);
    b->used = 1;
    const auto end = static_cast<uint32_t>(reinterpret_cast<char*>(Next(b)) - __heap_start);
    if (end > high_water) high_water = end;
    return reinterpret_cast<char*>(b) + kHeader;
  }
  return nullptr;
}

void Free(void* p) {
  if (p == nullptr) return;
  Block* b = reinterpret_cast<Block*>(static_cast<char*>(p) - kHeader);
  b->used = 0;
  // Merge every run of free neighbours; the list is short.
  for (Block* a = First(); !IsEnd(a); a = Next(a)) {
    if (a->used) continue;
    for (Block* n = Next(a); !IsEnd(n) && !n->used; n = Next(a)) a->size += n->size;
  }
}

void* AllocateOrEnd(size_t n, size_t alignment) {
  void* p = Allocate(n, alignment);
  if (p == nullptr) {
    if (std::get_terminate() != nullptr) std::terminate();
    Exit(kNoMemoryStatus);
  }
  return p;
}

}  // namespace

uint32_t HeapHighWater() { return high_water; }

}  // namespace haldup::dos_runtime

// The tag of the nothrow forms, which the C++ library defines.
const std::nothrow_t std::nothrow{};

using haldup::dos_runtime::Allocate;
using haldup::dos_runtime::AllocateOrEnd;
using haldup::dos_runtime::Free;

void* operator new(size_t n) { return AllocateOrEnd(n, 0); }
void* operator new[](size_t n) { return AllocateOrEnd(n, 0); }
void* operator new(size_t n, std::align_val_t a) { return AllocateOrEnd(n, static_cast<size_t>(a)); }
void* operator new[](size_t n, std::align_val_t a) { return AllocateOrEnd(n, static_cast<size_t>(a)); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, static_cast<size_t>(a));
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(n, static_cast<size_t>(a));
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Free(p); }
