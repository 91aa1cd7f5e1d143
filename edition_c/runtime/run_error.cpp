/*
 * Makes and throws the exception that carries a run-time error up to RunProgram, and translates
 * DOS errors into edition C's numbers. FromDos only yields a number and throws nothing, so its
 * caller has to hand the result to Fail to raise the error.
 */
#include "edition_c/runtime/run_error.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace haldup::c_runtime {

RuntimeError::RuntimeError(int number, At at) : number_(number), location_(at.value), text_{} {
  constexpr std::string_view kHead = "run-time error ", kBetween = " at ";
  // The two texts, an int (11 characters at most), an At (10) and the zero.
  static_assert(sizeof text_ >= kHead.size() + 11 + kBetween.size() + 10 + 1);
  // Holds back the last byte for the closing zero, which to_chars does not write. The longest text
  // takes 15 + 11 + 4 + 10 characters, 41 bytes with the zero.
  char* end = text_ + sizeof text_ - 1;
  char* put = std::copy(kHead.begin(), kHead.end(), text_);
  // The error code of to_chars can go unread, because the assertion above guarantees the room.
  put = std::to_chars(put, end, number).ptr;
  put = std::copy(kBetween.begin(), kBetween.end(), put);
  put = std::to_chars(put, end, at.value).ptr;
  *put = '\0';
}

void Fail(int number, At at) { throw RuntimeError(number, at); }

int FromDos(dos::DosError e) {
  using dos::DosError;
  // Without a default label, a compiler can warn when a new DosError has no case here.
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
    // These six faults share error 72, so the report cannot tell them apart.
    case DosError::kCrcError:
    case DosError::kSeekError:
    case DosError::kUnknownMedium:
    case DosError::kSectorNotFound:
    case DosError::kWriteFault:
    case DosError::kReadFault:
      return kMediaError;
    case DosError::kOutOfPaper:
      return kOutOfPaper;
    // These leave the switch for error 51, as does a value outside the enumeration.
    case DosError::kUnknownCommand:
    case DosError::kBadRequestLength:
    case DosError::kInvalidHandle:
    case DosError::kNone:
      break;
  }
  return kInternalError;
}

}  // namespace haldup::c_runtime
