#include "host/dos_errors.h"

namespace haldup::host {

Failure FailureFromDos(uint16_t code) {
  switch (code) {
    case 0:
      return Failure::kNone;
    case 2:   // file not found
    case 18:  // no more files
      return Failure::kNotFound;
    case 3:   // path not found
    case 15:  // no such drive: a path that leads nowhere
      return Failure::kNoFolder;
    case 4:
      return Failure::kTooManyOpen;
    case 5:
      return Failure::kAccessDenied;
    case 6:
      return Failure::kBadHandle;
    case 8:
      return Failure::kNoMemory;
    case 17:
      return Failure::kNotSameDevice;
    case 19:
      return Failure::kWriteProtected;
    case 20:
      return Failure::kUnknownUnit;
    case 21:
      return Failure::kNotReady;
    case 22:
      return Failure::kUnknownCommand;
    case 23:
      return Failure::kCrc;
    case 24:
      return Failure::kBadRequestLength;
    case 25:
      return Failure::kSeekError;
    case 26:
      return Failure::kUnknownMedium;
    case 27:
      return Failure::kSectorNotFound;
    case 28:
      return Failure::kOutOfPaper;
    case 29:
      return Failure::kWriteFault;
    case 30:
      return Failure::kReadFault;
    default:  // 31, general failure; 83, failed on a critical error; the rest
      return Failure::kDeviceFailure;
  }
}

}  // namespace haldup::host
