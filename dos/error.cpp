#include "dos/error.h"

#include <cerrno>

namespace haldup::dos {

DosError FromErrno(int error) {
  switch (error) {
    case 0:
      return DosError::kNone;
    case ENOENT:
      return DosError::kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosError::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
    case ENOTEMPTY:
    case ENOSPC:  // a full directory: DOS refuses the new entry
      return DosError::kAccessDenied;
    case EBADF:
      return DosError::kInvalidHandle;
    case ENOMEM:
      return DosError::kInsufficientMemory;
    case EXDEV:
      return DosError::kNotSameDevice;
    case EROFS:
      return DosError::kWriteProtect;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM  // not every C library names the empty drive
    case ENOMEDIUM:
#endif
      return DosError::kNotReady;
    default:  // EIO and whatever else the device says
      return DosError::kGeneralFailure;
  }
}

}  // namespace haldup::dos
