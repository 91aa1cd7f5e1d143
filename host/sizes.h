// The sizes that the host chooses for the layers above it: how much memory a
// file's buffer takes and how its pieces meet the host's files, and the room
// kept on the stack beyond a run's measured need. The layers above take these
// figures as they stand, so that a run's memory need is the host's to state
// (a host with a few hundred KiB in all picks a few KiB; one with a page
// cache picks pieces that suit it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace haldup::host {

// A file's buffer (dos::BufferedFile): reads fill kFileBuffer bytes at a time
// and writes reach the host in whole pieces of that size at offsets that are
// multiples of it, with up to kFileBufferSlack bytes held beyond; the buffer
// starts at a multiple of kFileBufferAlignment. The kernel of a POSIX or
// Windows host copies to and from a page-aligned buffer about twice as fast as
// to one that is not, and takes whole 256 KiB pieces at the least cost.
inline constexpr uint32_t kFileBuffer = 256 * 1024;
inline constexpr uint32_t kFileBufferSlack = 16 * 1024;
inline constexpr size_t kFileBufferAlignment = 4096;
// Disk space reserved ahead of a file's committed writes, at a time.
inline constexpr uint64_t kReserveAhead = 4 * 1024 * 1024;

// The stack kept free beyond the deepest run's measured need, for what the
// system itself puts there (signal frames, the C library's calls).
inline constexpr uint64_t kStackMargin = 16 * 1024;

}  // namespace haldup::host
