// Fills a string space with live strings until only `left` bytes of room stay.
#pragma once

#include <algorithm>
#include <vector>

#include "edition_c/runtime/string_space.h"

namespace haldup::c_runtime {

inline std::vector<ByteString> FillLeaving(StringSpace& space, int32_t left) {
  std::vector<ByteString> fill;
  fill.reserve(8);  // no reallocation while filling: moves are fine, but keep it plain
  for (int32_t n = space.largest_free() - left; n > 0; n = space.largest_free() - left) {
    fill.push_back(space.Allocate(std::min(n, kMaxStringLength), At{0}));
  }
  return fill;
}

}  // namespace haldup::c_runtime
