// Edition C's scaling pass: the file named by the source name, halved or
// doubled, into the file named by the target name.
#pragma once

#include "edition_c/run_state.h"
#include "edition_c/runtime/runtime.h"

namespace haldup::edition_c {

enum class PassOutcome {
  kWritten,  // the target holds the new image; both files are closed
  kMessage,  // the data-error or the size message was shown: the run is over
  kFailed,   // a run-time error ended the run (c_runtime::Failed)
};

// Runs one pass on the run state's names and operation character:
// - binary open of the source as file 1 (a missing source is created empty);
// - the data-error message for a source shorter than a header block, one that
//   fails a header rule (header::kFieldRules, each unpacked at its own
//   location) or whose rows are padded (header::PaddedRows);
// - halving: the size message for a width that is no multiple of 8, then for
//   an odd height (error 6 when either does not fit 16 bits); doubling: the
//   size message for a width above 1024;
// - the target emptied and given the derived header block (54 bytes, then the
//   1024-byte palette), then one output row per target row, with the progress
//   line after each; a line break at the end, and both files closed.
// All checks come before the target is touched. Every failing operation ends
// the run with a run-time error (kFailed; the pass returns at its next check,
// and nothing after the failing step is seen): a source that ends inside a row
// is error 5, a negative new width error 5 (6 below -32768), rows too wide for
// the string space error 14, a short write error 61.
PassOutcome ScalingPass(c_runtime::Runtime& rt, const RunState& state);

}  // namespace haldup::edition_c
