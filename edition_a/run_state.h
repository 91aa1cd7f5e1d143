// Edition A's run state (job/run_state.h) and the size of its name fields.
#pragma once

#include <cstddef>

#include "job/run_state.h"

namespace haldup::edition_a {

// Each name field holds 79 characters and a terminator.
inline constexpr size_t kNameField = 80;
inline constexpr size_t kLongestName = kNameField - 1;

using RunState = job::RunState<kNameField>;

}  // namespace haldup::edition_a
