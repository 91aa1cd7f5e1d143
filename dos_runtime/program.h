// The DOS program around main: its start, its command tail and its end.
//
// A program of this run-time defines `int main()` or `int main(int argc,
// char** argv)`. The start-up code (startup.S) sets up the segments and the
// stack, then haldup_start_program installs the critical-error handler
// (interrupts.h), shrinks the program's memory block to what it uses, so that
// a program it starts finds the rest free, runs the constructors of static
// objects, splits the command tail into argv, calls main and ends the program
// with main's value as its exit status.
//
// argv is the tail's words as a DOS program's start-up splits them: the runs
// of characters between blanks (space and tab), nothing quoted, nothing
// expanded; argv[0] is empty (nothing here asks for the program's own name),
// argv[argc] null. The words stay for the whole run.
//
// When main returns, the destructors of static objects run (those whose
// construction finished, the last made first), as at a hosted program's
// exit; Exit and a fault end the program without them, as _Exit does. DOS
// frees the program's memory and closes its handles when it ends.
#pragma once

#include <cstdint>
#include <string_view>

namespace haldup::dos_runtime {

// The command tail as DOS handed it over in the PSP: the bytes that followed
// the program's name, without the closing carriage return (at most 126).
std::string_view CommandTail();

// The segment of the program's PSP.
uint16_t PspSegment();

// The segment that holds the program's data, stack and heap.
uint16_t DataSegment();

// The bytes of stack the program has: from the bottom of its stack (the end
// of the heap) to SP as the program starts.
uint32_t StackBytes();

// The most of the heap that was ever in use: the distance from its start to
// the end of the highest block given out so far (headers included).
uint32_t HeapHighWater();

// Ends the program with `status` (INT 21h function 4Ch), after undoing what
// the run-time hooked (interrupts.h: the Ctrl-Break vectors).
[[noreturn]] void Exit(uint8_t status);

// The status with which the run-time ends a program that has gone wrong
// inside: a pure virtual call, abort(), a fault that the C++ library would
// throw, std::terminate, when the program has set no terminate handler.
inline constexpr uint8_t kInternalFaultStatus = 255;
// The status of a plain `new` that found no memory, when the program has set
// no terminate handler: DOS's own code for "insufficient memory".
inline constexpr uint8_t kNoMemoryStatus = 8;

// A terminate handler that the program sets (std::set_terminate) is where
// every such fault ends, as an uncaught exception would end it on a hosted
// run-time: std::terminate, a pure virtual call, a fault of the C++ library
// and a plain `new` that found no memory all call it. It must not return
// (one that does ends the program with kInternalFaultStatus).

}  // namespace haldup::dos_runtime
