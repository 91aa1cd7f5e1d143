/*
 * Replaces the global operator new and delete of the whole program, so that allocations made by
 * library code through them are counted too. Each form of new goes through Allocate, which gets
 * the memory from the C library and has Allocated count it; each form of delete ends in Release.
 * The counters are shared by the whole process. A test opens the window, runs the code, closes the
 * window and then reads the count and sizes, which stay until the next opening.
 */
#include "tests/run_memory/counting_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace haldup::testing::counting_new {
namespace {

// Atomic, as any thread may allocate. They are initialized at compile time, so allocations made
// before main find them ready.
std::atomic<int64_t> live{0};
std::atomic<bool> window{false};
std::atomic<int> paused{0};
std::atomic<uint64_t> counted{0};
size_t sizes[kSizesKept];

void* Allocated(void* p, size_t size) {
  if (p == nullptr) return nullptr;
  // Live blocks count with the window closed or paused too, since Release lowers the number
  // regardless of either.
  ++live;
  if (window && paused == 0) {
    // Each allocation takes its own index, so within a window no two write the same slot; beyond
    // kSizesKept only the count grows.
    const uint64_t n = counted++;
    if (n < kSizesKept) sizes[n] = size;
  }
  return p;
}

void* Allocate(size_t size, size_t alignment = 0) {
  // malloc may return null for 0 bytes, which OrThrow would take for a failure.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return Allocated(std::malloc(size), size);
  void* p = nullptr;
  // posix_memalign reports failure by its return value. Its memory goes back through free like
  // malloc's, so Release needs no alignment.
  return Allocated(posix_memalign(&p, alignment, size) == 0 ? p : nullptr, size);
}

void Release(void* p) {
  if (p == nullptr) return;
  --live;
  std::free(p);
}

void* OrThrow(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

int64_t Live() { return live; }
void OpenWindow() {
  counted = 0;
  window = true;
}
void CloseWindow() { window = false; }
bool WindowOpen() { return window; }
uint64_t Counted() { return counted; }
size_t CountedSize(size_t i) { return sizes[i]; }

// A count and not a flag, so that an inner Paused ending leaves an outer one in force.
Paused::Paused() { ++paused; }
Paused::~Paused() { --paused; }

}  // namespace haldup::testing::counting_new

using haldup::testing::counting_new::Allocate;
using haldup::testing::counting_new::OrThrow;
using haldup::testing::counting_new::Release;

void* operator new(size_t size) { return OrThrow(Allocate(size)); }
void* operator new[](size_t size) { return OrThrow(Allocate(size)); }
// The nothrow forms skip OrThrow and hand the null to the caller.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(size_t size, std::align_val_t a) { return OrThrow(Allocate(size, static_cast<size_t>(a))); }
void* operator new[](size_t size, std::align_val_t a) { return OrThrow(Allocate(size, static_cast<size_t>(a))); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<size_t>(a));
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<size_t>(a));
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
