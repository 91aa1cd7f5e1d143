// The run state of the editions that hold it in text fields and 16-bit
// numbers: the fields that live for the whole run, each name in a field of
// the edition's size. (Edition C holds its own, in the strings and numbers of
// its run-time layer.)
#pragma once

#include <cstddef>
#include <cstdint>

#include "job/text_field.h"

namespace haldup::job {

template <size_t kField>
struct RunState {
  using Field = TextField<kField>;
  Field operation_text;  // the first argument: operation character and pass count
  Field source_name;     // the file the next pass reads
  Field target_name;     // the file every pass writes
  Field temp_name;       // where the image waits between passes
  char operation_character = 0;  // kHalving or kDoubling (job/names.h)
  int16_t pass_count = 0;        // 1 to 9
  int16_t pass_number = 0;       // the pass under way, from 1
};

}  // namespace haldup::job
