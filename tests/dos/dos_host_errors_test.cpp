// The DOS host's table of DOS's error codes (host/dos_errors.cpp) against the
// DOS layer's table of the kinds (dos/error.cpp): a code that DOS gives a
// call comes back as the same code through both, so that a run on DOS shows
// the codes DOS gave it.
#include <gtest/gtest.h>

#include <cstdint>

#include "dos/error.h"
#include "host/dos_errors.h"

namespace haldup::dos {
namespace {

TEST(DosHostErrors, EveryNamedCodeComesBackAsItself) {
  const DosError named[] = {
      DosError::kNone,         DosError::kFileNotFound,     DosError::kPathNotFound,  DosError::kTooManyOpenFiles,
      DosError::kAccessDenied, DosError::kInvalidHandle,    DosError::kInsufficientMemory,
      DosError::kNotSameDevice, DosError::kWriteProtect,    DosError::kUnknownUnit,   DosError::kNotReady,
      DosError::kUnknownCommand, DosError::kCrcError,       DosError::kBadRequestLength, DosError::kSeekError,
      DosError::kUnknownMedium, DosError::kSectorNotFound,  DosError::kOutOfPaper,    DosError::kWriteFault,
      DosError::kReadFault,    DosError::kGeneralFailure,
  };
  for (DosError code : named) {
    EXPECT_EQ(FromFailure(host::FailureFromDos(static_cast<uint16_t>(code))), code)
        << "DOS error " << static_cast<int>(code);
  }
}

TEST(DosHostErrors, OtherCodesComeBackAsTheirNearest) {
  struct Case {
    uint16_t code;
    DosError back;
  } cases[] = {
      {15, DosError::kPathNotFound},    // no such drive
      {18, DosError::kFileNotFound},    // no more files
      {83, DosError::kGeneralFailure},  // failed on a critical error the handler did not see
      {1, DosError::kGeneralFailure},   // an unknown function
      {12, DosError::kGeneralFailure},  // an access code DOS does not take
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromFailure(host::FailureFromDos(c.code)), c.back) << "DOS error " << c.code;
  }
}

}  // namespace
}  // namespace haldup::dos
