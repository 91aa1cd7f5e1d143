#include "host/files.h"

namespace haldup::host {

Result Files::OpenOrCreate(const std::string& name) {
  Result opened = Open(name);
  if (opened.error != ENOENT) return opened;
  FileInfo info;
  if (Result r = Stat(name, &info); !r.ok()) return r;
  // Only a name that is still missing is created; one that has appeared (or
  // was there all along) is opened as it is.
  return info.exists ? Open(name) : Create(name);
}

}  // namespace haldup::host
