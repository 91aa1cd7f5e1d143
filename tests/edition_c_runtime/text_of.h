// The bytes of a string of the space as a text of the test's own, through the
// string's accessor: what a test compares with the bytes it expects.
#pragma once

#include <string>

#include "edition_c/runtime/string_space.h"

namespace haldup::c_runtime {

inline std::string TextOf(const ByteString& s) {
  std::string text(static_cast<size_t>(s.length()), '\0');
  s.CopyOut(0, s.length(), text.data());
  return text;
}

}  // namespace haldup::c_runtime
