// The C++ library's steady clock on DOS: the BIOS's count of timer ticks
// since midnight (0040:006Ch, 1193182 / 65536 ticks a second), with a day
// added each time the count starts again from 0, so that it never goes back
// within a run. The library's own clock asks an operating system this
// run-time does not have.
#include <chrono>
#include <cstdint>

#include "dos_runtime/far.h"

namespace {

constexpr uint16_t kTickCount = 0x6C;
constexpr uint64_t kTicksPerDay = 0x1800B0;
// A tick is 65536 / 1193182 s: 54925401 ns and a fraction.
constexpr uint64_t kTickNumerator = 65536ull * 1000000000ull;
constexpr uint64_t kTickDenominator = 1193182ull;

uint32_t ReadTicks() {
  using haldup::dos_runtime::kBiosData;
  using haldup::dos_runtime::PeekWord;
  // The timer interrupt may change the count between the two words: read
  // until the high word stands still.
  uint16_t high, low;
  do {
    high = PeekWord(kBiosData, kTickCount + 2);
    low = PeekWord(kBiosData, kTickCount);
  } while (high != PeekWord(kBiosData, kTickCount + 2));
  return static_cast<uint32_t>(high) << 16 | low;
}

uint32_t last_ticks = 0;
uint64_t whole_days = 0;

}  // namespace

std::chrono::steady_clock::time_point std::chrono::steady_clock::now() noexcept {
  uint32_t ticks = ReadTicks();
  if (ticks < last_ticks) ++whole_days;
  last_ticks = ticks;
  uint64_t total = whole_days * kTicksPerDay + ticks;
  // In two parts, so that no product passes 64 bits.
  uint64_t ns = total * (kTickNumerator / kTickDenominator) +
                total * (kTickNumerator % kTickDenominator) / kTickDenominator;
  return time_point(duration(static_cast<int64_t>(ns)));
}
