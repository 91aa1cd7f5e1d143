/*
 * Maps the host's kinds of failure to DOS codes in one switch, where several kinds share a code
 * and those without a counterpart leave the switch for the general failure.
 */
#include "dos/error.h"

namespace haldup::dos {

// The mapping loses detail, so callers that need it test the host failure first, as
// BufferedFile::Commit does for a full disk.
DosError FromFailure(host::Failure failure) {
  using host::Failure;
  switch (failure) {
    // Success maps to success, so a caller may convert a result without testing it first.
    case Failure::kNone:
      return DosError::kNone;
    case Failure::kNotFound:
      return DosError::kFileNotFound;
    case Failure::kNoFolder:
    case Failure::kNameTooLong:
    case Failure::kLinkLoop:
      return DosError::kPathNotFound;
    case Failure::kTooManyOpen:
      return DosError::kTooManyOpenFiles;
    case Failure::kAccessDenied:
    case Failure::kIsFolder:
    case Failure::kExists:
    case Failure::kDiskFull:  // a full directory: DOS refuses the new entry
      return DosError::kAccessDenied;
    case Failure::kBadHandle:
      return DosError::kInvalidHandle;
    case Failure::kNoMemory:
      return DosError::kInsufficientMemory;
    case Failure::kNotSameDevice:
      return DosError::kNotSameDevice;
    // From here each device failure has its own code, from 19 to 30; kNotReady, 21, gives device
    // error number 2.
    case Failure::kWriteProtected:
      return DosError::kWriteProtect;
    case Failure::kUnknownUnit:
      return DosError::kUnknownUnit;
    case Failure::kNotReady:
      return DosError::kNotReady;
    case Failure::kUnknownCommand:
      return DosError::kUnknownCommand;
    case Failure::kCrc:
      return DosError::kCrcError;
    case Failure::kBadRequestLength:
      return DosError::kBadRequestLength;
    case Failure::kSeekError:
      return DosError::kSeekError;
    case Failure::kUnknownMedium:
      return DosError::kUnknownMedium;
    case Failure::kSectorNotFound:
      return DosError::kSectorNotFound;
    case Failure::kOutOfPaper:
      return DosError::kOutOfPaper;
    case Failure::kWriteFault:
      return DosError::kWriteFault;
    case Failure::kReadFault:
      return DosError::kReadFault;
    // These become code 31, which IsDeviceFailure accepts, with device error number 12.
    case Failure::kTooLarge:
    case Failure::kInvalid:
    case Failure::kNotSupported:
    case Failure::kInterrupted:
    case Failure::kDeviceFailure:
      break;
  }
  return DosError::kGeneralFailure;  // whatever else the device says
}

}  // namespace haldup::dos
