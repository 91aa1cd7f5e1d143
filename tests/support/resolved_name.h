// host::FileSystem::ResolveLink into a string, for tests that compare the
// name it yields.
#pragma once

#include <string>
#include <string_view>

#include "host/files.h"

namespace haldup::testing {

// ResolveLink with room for any name a host yields (the host's own limits
// decide); *file holds the name on success and is left as it was otherwise.
inline host::Result ResolveInto(host::FileSystem& files, std::string_view name, std::string* file) {
  std::string room(64 * 1024, '\0');
  const host::Result r = files.ResolveLink(name, room);
  if (r.ok()) *file = room.substr(0, static_cast<size_t>(r.count));
  return r;
}

}  // namespace haldup::testing
