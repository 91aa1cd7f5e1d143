// Edition C's command line: the command tail, split at blanks only.
#pragma once

#include <optional>

#include "edition_c/run_state.h"
#include "edition_c/runtime/runtime.h"

namespace haldup::edition_c {

// Splits the command tail (`line`, the run-time's CommandTail), its parts made
// in `strings`: the operation text is exactly the two characters
// before the first blank; the source name runs from after that blank to the
// next one; the target name is all the rest of the line, blanks included.
// Refused (nothing yielded, the usage screen is due) when the tail is empty, the
// first blank is not its third character, the rest holds no blank or has one
// first or last, the pass count (the number parse of the operation text's
// second character) is 0, or the operation character is neither "/" nor "*".
// The temp name is set too. Touches no file.
std::optional<RunState> ReadCommandLine(c_runtime::Strings& strings, const ByteString& line);

// The temp name (job::TempName) as a string of the program: the kept part of
// the target name (a left part, or the whole name when it holds no "."), then
// ".tmp" joined to it.
ByteString TempNameString(c_runtime::Strings& strings, const ByteString& target_name);

// The usage screen: its seven lines (job::UsageLines), the first after a tab to
// column 20, each followed by a line break.
void ShowUsageScreen(c_runtime::Runtime& rt);

}  // namespace haldup::edition_c
