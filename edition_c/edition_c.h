// Edition C: the program, as a function of its run-time layer.
#pragma once

#include "edition_c/runtime/runtime.h"

namespace haldup::edition_c {

// The whole program: the command line (the usage screen when it is refused, or
// when its names would destroy a file the run needs), then the pipeline: a line
// break, the target emptied, and per pass the scaling pass, the temp name
// cleared (written with one line, then deleted), the target renamed to the temp
// name, which becomes the source; finally the temp file renamed to the target.
// A message of a pass ends it; a failing operation throws RuntimeError out of
// it, which c_runtime::RunProgram turns into the failure report.
void Program(c_runtime::Runtime& rt);

}  // namespace haldup::edition_c
