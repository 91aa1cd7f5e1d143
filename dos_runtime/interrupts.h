// The interrupt vectors the run-time hooks: DOS's critical-error handler
// (INT 24h), for the whole run, and the Ctrl-Break keys (INT 1Bh and 23h),
// when a program asks.
#pragma once

#include <cstdint>

namespace haldup::dos_runtime {

// Installs the critical-error handler, which answers "fail" to every device
// error, so that the DOS call fails (dos_calls.h gives the device error as
// its code) and no "Abort, Retry, Fail?" is asked. DOS itself puts back the
// vector it had when the program ends. The start-up code calls this. Where
// DOS allows no failure for the call (the handler's AH bit 3 clear), DOS
// takes "fail" as "abort" and ends the program; "ignore" is never answered,
// since it would pass a failed write off as done.
void InstallCriticalErrorHandler();

// The device error (0..12, the critical-error handler's DI) that the
// critical-error handler met since the last ClearDeviceError, or -1.
int TakeDeviceError();
void ClearDeviceError();

// From this call on, Ctrl-Break and Ctrl-C (INT 1Bh and INT 23h) are noted
// instead of ending the program; TakeBreak reports and clears the note. The
// vectors as they were are put back when the program ends (Exit), since DOS
// restores INT 23h but not INT 1Bh, whose stale handler would fire inside
// the next program.
void CatchBreak();
bool TakeBreak();

// Puts back every vector that CatchBreak changed. Exit calls it.
void RestoreVectors();

// A real-mode interrupt vector.
struct FarAddress {
  uint16_t offset = 0;
  uint16_t segment = 0;
};
FarAddress GetVector(uint8_t number);
void SetVector(uint8_t number, FarAddress handler);

}  // namespace haldup::dos_runtime
