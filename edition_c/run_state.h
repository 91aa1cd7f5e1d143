// The run state of edition C: the fields that live for the whole run, as
// strings and numbers of the run-time layer.
#pragma once

#include "edition_c/runtime/string_space.h"

namespace haldup::edition_c {

using c_runtime::ByteString;

// The source is always file number 1; the target and the temp file are always
// file number 2.
inline constexpr int kSourceFile = 1;
inline constexpr int kTargetFile = 2;

struct RunState {
  ByteString operation_text;       // the two characters before the first blank
  ByteString source_name;          // the file the next pass reads
  ByteString target_name;          // the file every pass writes
  ByteString temp_name;            // where the image waits between passes
  ByteString operation_character;  // "/" halving, "*" doubling
  float pass_count = 0;            // 1 to 9
  float pass_number = 0;           // the pass under way, from 1
};

}  // namespace haldup::edition_c
