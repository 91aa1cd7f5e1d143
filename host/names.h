// The host's rules for the parts of a name: the characters that end a
// folder's part of it, one set for each kind of host, chosen by the build.
// host::FileSystem::Separators() answers with it, so that the layers above
// split names as the host does (a test double may declare a set of its own).
#pragma once

#include <string_view>

namespace haldup::host {

#if defined(HALDUP_HOST_DOS)
// The DOS build's set (its build defines HALDUP_HOST_DOS): DOS takes `\` and
// `/` alike between folders.
inline constexpr std::string_view kNameSeparators = "\\/";
#elif defined(_WIN32)
// Windows takes either.
inline constexpr std::string_view kNameSeparators = "\\/";
#else
// A POSIX host: `/` alone (`\` is an ordinary character in a name).
inline constexpr std::string_view kNameSeparators = "/";
#endif

}  // namespace haldup::host
