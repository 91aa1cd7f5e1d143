#include "edition_c/runtime/run_error.h"

#include <string>

namespace haldup::c_runtime {

RuntimeError::RuntimeError(int number, At at)
    : std::runtime_error("run-time error " + std::to_string(number) + " at " + std::to_string(at.value)),
      number_(number),
      location_(at.value) {}

void Fail(int number, At at) { throw RuntimeError(number, at); }

int FromDos(dos::DosError e) {
  using dos::DosError;
  switch (e) {
    case DosError::kFileNotFound:
      return kFileNotFound;
    case DosError::kPathNotFound:
      return kPathNotFound;
    case DosError::kTooManyOpenFiles:
      return kTooManyFiles;
    case DosError::kAccessDenied:
      return kAccessDenied;
    case DosError::kInsufficientMemory:
      return kOutOfMemory;
    case DosError::kNotSameDevice:
      return kOtherDevice;
    case DosError::kWriteProtect:
      return kWriteProtected;
    case DosError::kUnknownUnit:
    case DosError::kGeneralFailure:
      return kDeviceFailure;
    case DosError::kNotReady:
      return kDriveNotReady;
    case DosError::kCrcError:
    case DosError::kSeekError:
    case DosError::kUnknownMedium:
    case DosError::kSectorNotFound:
    case DosError::kWriteFault:
    case DosError::kReadFault:
      return kMediaError;
    case DosError::kOutOfPaper:
      return kOutOfPaper;
    case DosError::kUnknownCommand:
    case DosError::kBadRequestLength:
    case DosError::kInvalidHandle:
    case DosError::kNone:
      break;
  }
  return kInternalError;
}

}  // namespace haldup::c_runtime
