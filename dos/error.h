// DOS error codes, and the one table that turns the host's kinds of failure
// into them.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/files.h"

namespace haldup::dos {

// What DOS says of a program that cannot get the memory it needs; as a line of
// its own, for the editions that end it with CR LF.
inline constexpr std::string_view kTooBigLine = "Program too big to fit in memory\r\n";
inline constexpr std::string_view kTooBigMessage = kTooBigLine.substr(0, kTooBigLine.size() - 2);

enum class DosError : uint16_t {
  kNone = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInsufficientMemory = 8,
  kNotSameDevice = 17,
  // Device failures, as DOS reports them after the critical-error handler has
  // failed the call: the device error number is the code less kWriteProtect.
  kWriteProtect = 19,
  kUnknownUnit = 20,
  kNotReady = 21,
  kUnknownCommand = 22,
  kCrcError = 23,
  kBadRequestLength = 24,
  kSeekError = 25,
  kUnknownMedium = 26,
  kSectorNotFound = 27,
  kOutOfPaper = 28,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
};

inline bool IsDeviceFailure(DosError e) {
  return e >= DosError::kWriteProtect && e <= DosError::kGeneralFailure;
}

// The device error number of a device failure (0 write-protected, 2 not ready,
// 12 general failure); requires IsDeviceFailure(e).
inline int DeviceErrorNumber(DosError e) {
  return static_cast<int>(e) - static_cast<int>(DosError::kWriteProtect);
}

// Maps a host failure to its DOS code. kNotFound maps to kFileNotFound; the
// file layer decides when a missing name is a missing directory instead.
DosError FromFailure(host::Failure failure);

}  // namespace haldup::dos
