// A global operator new of the test program's own that counts: every
// allocation through it (all its forms) and the blocks still live, and, while
// a window is open and not paused, the allocations made in the window.
#pragma once

#include <cstddef>
#include <cstdint>

namespace haldup::testing::counting_new {

// Blocks obtained through operator new and not yet given back.
int64_t Live();

// Opens the window: from now on every allocation counts (Counted), until
// CloseWindow. Opening clears the count.
void OpenWindow();
void CloseWindow();
bool WindowOpen();
// The allocations made in the window, and the sizes of the first ones.
uint64_t Counted();
inline constexpr size_t kSizesKept = 8;
size_t CountedSize(size_t i);  // i < Counted() and i < kSizesKept

// While one lives, allocations do not count in the window: the calls of the
// host's doubles, whose memory is theirs and not the run's.
class Paused {
 public:
  Paused();
  ~Paused();
  Paused(const Paused&) = delete;
  Paused& operator=(const Paused&) = delete;
};

}  // namespace haldup::testing::counting_new
