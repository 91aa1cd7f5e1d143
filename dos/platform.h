// What a run of an edition gets from the host: its files and its console.
// The programs pass the real ones; tests pass doubles that record or fail.
#pragma once

#include "host/console.h"
#include "host/files.h"

namespace haldup::dos {

struct Platform {
  host::FileSystem& files;
  host::Console& console;
};

}  // namespace haldup::dos
