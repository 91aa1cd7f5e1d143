// The run state of the editions that hold it in plain strings and 16-bit
// numbers: the fields that live for the whole run. (Edition C holds its own,
// in the strings and numbers of its run-time layer.)
#pragma once

#include <cstdint>
#include <string>

namespace haldup::job {

struct RunState {
  std::string operation_text;  // the first argument: operation character and pass count
  std::string source_name;     // the file the next pass reads
  std::string target_name;     // the file every pass writes
  std::string temp_name;       // where the image waits between passes
  char operation_character = 0;  // kHalving or kDoubling (job/names.h)
  int16_t pass_count = 0;        // 1 to 9
  int16_t pass_number = 0;       // the pass under way, from 1
};

}  // namespace haldup::job
