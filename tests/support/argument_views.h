// The views of an argument list, for the calls that take the arguments as
// string views (the editions' Run, edition A's command line).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace haldup::testing {

inline std::vector<std::string_view> Views(std::span<const std::string> args) {
  return std::vector<std::string_view>(args.begin(), args.end());
}

}  // namespace haldup::testing
