// Run-time errors of edition C: their numbers, the failure location that names
// the failing step, and the exception that carries both to the failure report.
//
// Every operation of the layer that can fail takes the location of the program
// step that calls it (At). A failure throws RuntimeError; nothing catches it but
// RunProgram (runtime.h), which writes the failure report and ends the run, since
// edition C arms no error trap and every run-time error is fatal.
#pragma once

#include <cstdint>
#include <exception>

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
// Made without allocating (its text is kept in the object), so that running
// out of memory is reported as error 7, not as a failure to make the report.
class RuntimeError : public std::exception {
 public:
  RuntimeError(int number, At at);
  int number() const { return number_; }
  uint32_t location() const { return location_; }
  // "run-time error N at L", for diagnostics.
  const char* what() const noexcept override { return text_; }

 private:
  int number_;
  uint32_t location_;
  char text_[48];
};

// Throws RuntimeError(number, at).
[[noreturn]] void Fail(int number, At at);

// The run-time error number of a DOS failure that no operation gives a meaning
// of its own: a missing file 53, a missing path 76, no free handle 67, access
// denied 75, not enough memory 7, another device 74, the device failures as
// listed under ErrorNumber, anything else 51. Requires e != kNone.
int FromDos(dos::DosError e);

}  // namespace haldup::c_runtime
