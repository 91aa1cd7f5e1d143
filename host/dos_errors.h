// The DOS host's one table of DOS's error codes, as INT 21h gives them, to
// the seam's kinds of failure (host/files.h). The DOS layer's own table
// (dos/error.h) turns each kind back into the code it came from.
#pragma once

#include <cstdint>

#include "host/files.h"

namespace haldup::host {

// The kind of a DOS error code; 0 is kNone. The device errors that the
// critical-error handler failed (19 to 31) keep their own kinds; a code this
// host does not tell apart is kDeviceFailure.
Failure FailureFromDos(uint16_t code);

}  // namespace haldup::host
