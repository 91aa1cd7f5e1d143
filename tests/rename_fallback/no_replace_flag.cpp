// A file system without the no-replace flag of renameat2, loaded into a
// process with LD_PRELOAD: every renameat2 fails with EINVAL, as such a file
// system's does, and the host takes its other way.
#include <cerrno>
#include <cstdio>

extern "C" int renameat2(int, const char*, int, const char*, unsigned int) {
  errno = EINVAL;
  return -1;
}
