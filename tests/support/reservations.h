// A host::FileSystem whose reservations of disk space the test decides, so that a
// test on real files takes the same path on every file system: kGranted as on
// a disk that reserves (the space is taken to be there; the host is not
// asked), kRefused as on a file system without reservations (EOPNOTSUPP), where
// every commit goes to the disk at once. Every other call passes on.
#pragma once

#include <cerrno>

#include "host/files_wrapper.h"

namespace haldup::testing {

class Reservations final : public host::FileSystemWrapper {
 public:
  enum Mode { kGranted, kRefused };

  Reservations(host::FileSystem& inner, Mode mode) : FileSystemWrapper(inner), mode_(mode) {}

  host::Result Reserve(int, uint64_t, uint64_t) override {
    return mode_ == kGranted ? host::Result{} : host::Result{-1, host::Failure::kNotSupported};
  }

 private:
  Mode mode_;
};

}  // namespace haldup::testing
