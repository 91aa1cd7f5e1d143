// The sizes that the host chooses for the layers above it: how much memory a
// file's buffer takes and how its pieces meet the host's files, and the room
// kept on the stack beyond a run's measured need. The layers above take these
// figures as they stand, so that a run's memory need is the host's to state
// (a host with a few hundred KiB in all picks a few KiB; one with a page
// cache picks pieces that suit it). The host's own buffers (the console's
// held text, the command line) are sized here too.
//
// The DOS build (cmake/dos_build.cmake defines HALDUP_HOST_DOS) takes the
// second set: a DOS program keeps its data, heap and stack in one 64 KiB
// segment.
#pragma once

#include <cstddef>
#include <cstdint>

namespace haldup::host {

#ifndef HALDUP_HOST_DOS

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
// The stack of edition C's deepest run with the process's own start (the
// smallest `ulimit -s` under which it always went through).
inline constexpr uint64_t kEditionCStack = 28 * 1024;

// The console's held text (host::HoldingConsole): the bytes held for one
// stream, a page; the screen's held ops (a progress line and the move before
// it are two, so that a page of short lines fits); the ops handed to the
// wrapped console in one call.
inline constexpr size_t kHeldText = 4096;
inline constexpr size_t kHeldScreenOps = 2048;
inline constexpr size_t kScreenOpsAtOnce = 256;

// The command line (host/command_line.h): the bytes of the arguments where
// the host converts their text, and of the command tail (every Windows
// command line, 32767 UTF-16 units, fits either).
inline constexpr size_t kArgumentBytes = 96 * 1024;
inline constexpr size_t kCommandTailBytes = 128 * 1024;

// The longest file name the host's file services take: any length.
inline constexpr size_t kLongestName = SIZE_MAX;

#else  // HALDUP_HOST_DOS

// DOS reads and writes through its own buffers of a sector or so, and a
// program's heap is what its 64 KiB segment leaves: a file's buffer of 4 KiB,
// a few sectors at a time, with room for one more such piece (edition B
// writes a doubled row of up to 4 KiB between its flushes, which then goes
// out whole), at a paragraph (the heap's own alignment: a larger one would
// waste most of a buffer's size on each). DOS sets no disk space aside.
inline constexpr uint32_t kFileBuffer = 4 * 1024;
inline constexpr uint32_t kFileBufferSlack = 4 * 1024;
inline constexpr size_t kFileBufferAlignment = 16;
inline constexpr uint64_t kReserveAhead = 0;

// What interrupt handlers (the timer's, the keyboard's, a resident driver's),
// the BIOS's video calls and DOS's entry put on the program's own stack.
inline constexpr uint64_t kStackMargin = 2 * 1024;
// The stack of edition C's deepest run: at most 1.9 KiB in DOSBox (the
// stack painted before the run, the shared tables' largest images, both
// directions, the errors), taken four times over.
inline constexpr uint64_t kEditionCStack = 8 * 1024;

// The console's held text: a few rows' worth. The screen itself is memory,
// and standard output goes to DOS at each change between the two.
inline constexpr size_t kHeldText = 512;
inline constexpr size_t kHeldScreenOps = 64;
inline constexpr size_t kScreenOpsAtOnce = 32;

// DOS hands a program at most 126 bytes of command tail, so at most 63
// arguments of 126 bytes in all.
inline constexpr size_t kArgumentBytes = 128;
inline constexpr size_t kCommandTailBytes = 128;

// The longest file name DOS takes (a longer one is a path not found, untried:
// dos_runtime/dos_calls.h).
inline constexpr size_t kLongestName = 127;

#endif  // HALDUP_HOST_DOS

}  // namespace haldup::host
