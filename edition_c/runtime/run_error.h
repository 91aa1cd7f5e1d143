// Run-time errors of edition C: their numbers, the failure location that names
// the failing step, and the run's first error, which ends the run.
//
// Every operation of the layer that can fail takes the location of the program
// step that calls it (At). How a failure ends the run, on every host alike and
// without C++ exceptions: the failing operation records its error (Fail) and
// returns at once, with an empty string or zero for a result. The run keeps its
// first error only; from then on every operation of the layer that would touch
// a file, the screen or the string space does nothing and yields an empty
// string or zero, so that nothing the program does after the failing step is
// seen. The program looks at Failed() where its own steps would go on
// regardless: before it touches a file outside the layer (the run lock, the
// temp name's link), after a pass, in each row loop. Once the program has
// returned, RunProgram (runtime.h) takes the error (TakeRunError), writes the
// failure report and ends the run, since edition C arms no error trap and every
// run-time error is fatal. A run is one thread, and a process runs one at a
// time: the error is the process's.
#pragma once

#include <cstdint>
#include <optional>

#include "dos/error.h"

namespace haldup::c_runtime {

// The failure location of one program step: a fixed non-negative 32-bit number
// that the program gives each step that can fail. A distinct type, so that a
// location cannot be passed where a count or a position belongs.
struct At {
  uint32_t value = 0;
};

// Run-time error numbers, as the failure report shows them.
enum ErrorNumber : int {
  kBadArgument = 5,           // an argument outside what the operation takes
  kOverflow = 6,              // a number that does not fit, an arithmetic overflow
  kOutOfMemory = 7,           // the operating system had no memory to give
  kDivisionByZero = 11,       // also an integer quotient outside 16 bits
  kStringSpaceFull = 14,      // the string space cannot hold the new string
  kStringTooLong = 15,        // a concatenation of 32768 bytes or more
  kOutOfPaper = 27,           // device failure: printer out of paper
  kInternalError = 51,        // any other operating-system failure
  kFileNotFound = 53,         // delete or rename of a missing file; invalid drive
  kBadFileMode = 54,          // a file number that is not open, or of the other kind
  kFileAlreadyOpen = 55,      // opening a file number that is busy
  kDeviceFailure = 57,        // device failure: general failure, unknown unit
  kDiskFull = 61,             // a write that stored fewer bytes than given
  kBadFileName = 64,          // an empty name at open, a rename name over 127 bytes
  kTooManyFiles = 67,         // no free handle
  kWriteProtected = 70,       // device failure: write-protected medium
  kDriveNotReady = 71,        // device failure: drive not ready
  kMediaError = 72,           // device failures: CRC, seek, sector, read and write faults
  kOtherDevice = 74,          // rename across drives
  kAccessDenied = 75,         // read-only file, directory, existing rename target
  kPathNotFound = 76,         // a directory of the path does not exist
};

// The run-time error that ends the run: its number and where it happened.
struct RuntimeError {
  int number = 0;
  uint32_t location = 0;
};

namespace run_error_state {
extern bool failed;  // whether the run has its error (Fail)
}  // namespace run_error_state

// Records RuntimeError{number, at} as the run's error unless it has one
// already. The caller returns at once.
void Fail(int number, At at);
// Whether the run has failed: every operation does nothing from then on.
inline bool Failed() { return run_error_state::failed; }
// The run's error, if any; the run has none after this call.
std::optional<RuntimeError> TakeRunError();

// The run-time error number of a DOS failure that no operation gives a meaning
// of its own: a missing file 53, a missing path 76, no free handle 67, access
// denied 75, not enough memory 7, another device 74, the device failures as
// listed under ErrorNumber, anything else 51. Requires e != kNone.
int FromDos(dos::DosError e);

}  // namespace haldup::c_runtime
