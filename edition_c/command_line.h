// Edition C's command line: the command tail, split at blanks only.
#pragma once

#include <optional>

#include "edition_c/run_state.h"
#include "edition_c/runtime/runtime.h"

namespace haldup::edition_c {

// Splits the command tail: the operation text is exactly the two characters
// before the first blank; the source name runs from after that blank to the
// next one; the target name is all the rest of the line, blanks included.
// Refused (nothing yielded, the usage screen is due) when the tail is empty, the
// first blank is not its third character, the rest holds no blank or has one
// first or last, the pass count (the number parse of the operation text's
// second character) is 0, or the operation character is neither "/" nor "*".
// The temp name is set too. Touches no file.
std::optional<RunState> ReadCommandLine(c_runtime::Runtime& rt);

// The temp name: the target name up to its first "." (searched over the whole
// name, the directory part included), or the whole name when it holds none,
// followed by ".tmp".
ByteString TempName(c_runtime::Runtime& rt, const ByteString& target_name);

// Whether the names would make the run destroy a file it still needs: the
// target is the source (emptying it at the start loses the source), the source
// is the temp file (clearing the temp name removes it), or the target is its
// own temp name (clearing removes each pass's result). "The same" is the same
// name or one existing file reached by both names. Touches no file.
bool NamesCollide(c_runtime::Runtime& rt, const RunState& state);

// The usage screen: seven lines, the first after a tab to column 20, each
// followed by a line break.
void ShowUsageScreen(c_runtime::Runtime& rt);

}  // namespace haldup::edition_c
