/*
 * Holds the one error a run can end with, and maps DOS failures to edition C's error numbers. A
 * flag and a record work as a pair: Fail sets both, Failed reads the flag alone, and TakeRunError
 * hands out the record and lowers the flag. FromDos records nothing.
 */
#include "edition_c/runtime/run_error.h"

namespace haldup::c_runtime {

namespace run_error_state {
bool failed = false;
}  // namespace run_error_state

namespace {
// Meaningful only while the flag is up: TakeRunError leaves the old value here until the next Fail
// overwrites it.
RuntimeError first_error;
}  // namespace

void Fail(int number, At at) {
  if (run_error_state::failed) return;  // the first error is the run's
  run_error_state::failed = true;
  first_error = RuntimeError{number, at.value};
}

std::optional<RuntimeError> TakeRunError() {
  if (!run_error_state::failed) return std::nullopt;
  // Without this, Fail would ignore the errors of a following run in the same process.
  run_error_state::failed = false;
  return first_error;
}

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
    // These share 51 with a value that matches no case.
    case DosError::kUnknownCommand:
    case DosError::kBadRequestLength:
    case DosError::kInvalidHandle:
    case DosError::kNone:
      break;
  }
  return kInternalError;
}

}  // namespace haldup::c_runtime
