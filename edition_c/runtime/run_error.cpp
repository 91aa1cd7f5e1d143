#include "edition_c/runtime/run_error.h"

#include <charconv>
#include <cstring>

namespace haldup::c_runtime {

RuntimeError::RuntimeError(int number, At at) : number_(number), location_(at.value), text_{} {
  // At most 15 + 11 + 4 + 10 characters and the terminating zero.
  char* end = text_ + sizeof text_ - 1;
  char* put = text_;
  std::memcpy(put, "run-time error ", 15);
  put = std::to_chars(put + 15, end, number).ptr;
  std::memcpy(put, " at ", 4);
  put = std::to_chars(put + 4, end, at.value).ptr;
  *put = '\0';
}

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
