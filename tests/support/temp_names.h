// The temp name's rule as one table, for the tests that meet it: the target
// name up to its first "." (the search covers the directory part too, with
// either separator), or the whole name when it holds none, followed by ".tmp".
// The job's own function is held to it, each edition's command line gives it,
// and each program leaves its files under the names it gives.
#pragma once

namespace haldup::testing {

struct TempNameCase {
  const char* target;  // the target name as typed
  const char* temp;    // the temp name it gives
};

inline constexpr TempNameCase kTempNames[] = {
    {"out.bmp", "out.tmp"},
    {"out", "out.tmp"},            // no "." at all: the whole name
    {"a.b.c", "a.tmp"},            // the first ".", not the last
    {"out.", "out.tmp"},
    {".hidden", ".tmp"},           // a "." that opens the name
    {"./out.bmp", ".tmp"},         // the directory part is searched too
    {".\\out.bmp", ".tmp"},
    {"dir.x/out.bmp", "dir.tmp"},  // a "." in a folder's name
    {"c:\\img.dir\\out.bmp", "c:\\img.tmp"},
    {"sub/out.bmp", "sub/out.tmp"},
    {"d/out.x.bmp", "d/out.tmp"},
    {"", ".tmp"},                  // no name: no command line gives it, the job's function does
};

}  // namespace haldup::testing
