// The 64-bit FNV-1a hash, which the hosts use to spread lock names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace haldup::host {

inline constexpr uint64_t kHashStart = 0xcbf29ce484222325u;

// The hash of `n` bytes, continuing from `h` (kHashStart for a fresh one).
inline uint64_t Hash(uint64_t h, const void* data, size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    h ^= bytes[i];
    h *= 0x100000001b3u;
  }
  return h;
}

}  // namespace haldup::host
