// The DOS program around main: its start, its command tail and its end.
//
// A program of this run-time defines `int main()`. The start-up code
// (startup.S) sets up the segments and the stack, then haldup_start_program
// installs the critical-error handler (interrupts.h), shrinks the program's
// memory block to what it uses, so that a program it starts finds the rest
// free, runs the constructors of static objects, calls main and ends the
// program with main's value as its exit status.
//
// Destructors of static objects are not run at the end: DOS frees the
// program's memory and closes its handles when it ends.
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

// Ends the program with `status` (INT 21h function 4Ch), after undoing what
// the run-time hooked (interrupts.h: the Ctrl-Break vectors).
[[noreturn]] void Exit(uint8_t status);

// The status with which the run-time ends a program that has gone wrong
// inside: a pure virtual call, abort(), a failed plain `new`.
inline constexpr uint8_t kInternalFaultStatus = 255;
// The status of a plain `new` that found no memory: DOS's own code for
// "insufficient memory".
inline constexpr uint8_t kNoMemoryStatus = 8;

}  // namespace haldup::dos_runtime
