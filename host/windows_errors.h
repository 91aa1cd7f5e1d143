// The Windows host's one table of Win32 errors: the errno that each stands
// for in the file seam. The file errors below 20 are DOS's own numbers, which
// the DOS layer's table gives back; the rest are the newer spellings of the
// same faults. Windows hosts only.
#pragma once

namespace haldup::host::windows {

// The errno for a Win32 error code (GetLastError); EIO for any fault the
// table does not name (a device's: ERROR_GEN_FAILURE, ERROR_CRC, ...).
int ErrnoOf(unsigned long error);

}  // namespace haldup::host::windows
