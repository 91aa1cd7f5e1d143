// The Windows host's one table of Win32 errors: the seam's kind of failure
// that each one is. Windows hosts only.
#pragma once

#include "host/files.h"

namespace haldup::host::windows {

// The kind of failure of a Win32 error code (GetLastError); a device's faults
// keep their kinds (ERROR_CRC a CRC error, ...), and any fault the table does
// not name is Failure::kDeviceFailure.
Failure FailureOf(unsigned long error);

}  // namespace haldup::host::windows
