// The run state: the fields that live for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace haldup::edition_a {

// Each name field holds 79 characters and a terminator.
inline constexpr size_t kNameField = 80;
inline constexpr size_t kLongestName = kNameField - 1;

struct RunState {
  std::string operation_text;
  std::string source_name;
  std::string target_name;
  std::string temp_name;
  char operation_character = 0;
  int16_t pass_count = 0;
  int16_t pass_number = 0;
};

}  // namespace haldup::edition_a
