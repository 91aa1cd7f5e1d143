// Helpers shared by the editions' sweep rules.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <iterator>

#include "dos/error.h"
#include "tests/fault_sweep/sweep.h"

namespace haldup::testing::sweep {

std::span<const Fault> FaultsFor(Op op) {
  // Only the failures the host can report for each call: a short count for
  // transfers, an errno that call can return.
  static constexpr Fault kNamed[] = {Fault::kMissingFile,    Fault::kMissingPath, Fault::kAccessDenied,
                                     Fault::kWriteProtected, Fault::kNotReady,    Fault::kGeneralFailure};
  static constexpr Fault kCreate[] = {Fault::kMissingPath, Fault::kAccessDenied, Fault::kWriteProtected,
                                      Fault::kNotReady, Fault::kGeneralFailure};
  static constexpr Fault kRead[] = {Fault::kShortRead, Fault::kNotReady, Fault::kGeneralFailure};
  static constexpr Fault kWrite[] = {Fault::kFullDisk, Fault::kWriteProtected, Fault::kNotReady,
                                     Fault::kGeneralFailure};
  static constexpr Fault kDescriptor[] = {Fault::kGeneralFailure};
  static constexpr Fault kStat[] = {Fault::kMissingPath, Fault::kAccessDenied, Fault::kGeneralFailure};
  // Opening with creation: a missing name is a missing directory on its path.
  static constexpr Fault kOpenOrCreate[] = {Fault::kMissingFile,    Fault::kMissingPath, Fault::kAccessDenied,
                                            Fault::kWriteProtected, Fault::kNotReady,    Fault::kGeneralFailure};
  // A reservation the disk has no room for, one the file system cannot make,
  // and a failing device.
  static constexpr Fault kReserve[] = {Fault::kFullDisk, Fault::kUnsupported, Fault::kWriteProtected,
                                       Fault::kGeneralFailure};
  static constexpr Fault kTruncate[] = {Fault::kWriteProtected, Fault::kGeneralFailure};
  switch (op) {
    case Op::kOpen:
    case Op::kRemove:
    case Op::kRename:
      return kNamed;
    case Op::kCreate:
      return kCreate;
    case Op::kRead:
      return kRead;
    case Op::kWrite:
      return kWrite;
    case Op::kSeek:
    case Op::kSize:
    case Op::kClose:
      return kDescriptor;
    case Op::kStat:
      return kStat;
    case Op::kOpenOrCreate:
      return kOpenOrCreate;
    case Op::kReserve:
      return kReserve;
    case Op::kTruncate:
      return kTruncate;
    case Op::kCount:
      break;
  }
  return {};
}

const char* OpName(Op op) {
  static constexpr const char* kNames[] = {"open",   "create", "read",         "write",   "seek",
                                           "size",   "close",  "remove",       "rename",  "stat",
                                           "openorcreate", "reserve", "truncate"};
  static_assert(std::size(kNames) == static_cast<size_t>(Op::kCount));
  return kNames[static_cast<size_t>(op)];
}

const char* FaultName(Fault fault) {
  static constexpr const char* kNames[] = {"full",  "short",    "missing", "nopath",     "denied",
                                           "wprot", "notready", "general", "unsupported"};
  return kNames[static_cast<size_t>(fault)];
}

bool IsNameCheck(const Outcome& clean, size_t call) {
  // A look at a name that the next call looks at again (a check for a link
  // before the name is used) is one the program can do without: a failure
  // there leaves the next look to find and report it.
  if (call + 1 < clean.calls.size() && clean.calls[call].op == Op::kStat &&
      clean.calls[call + 1].op == Op::kStat && clean.calls[call + 1].name == clean.calls[call].name) {
    return true;
  }
  for (size_t i = 0; i <= call; ++i) {
    if (clean.calls[i].op != Op::kStat) return false;
  }
  // The last of them may be the first file operation's own look at its name.
  return OwnerOf(clean, call) == call;
}

std::string Summary(const std::map<std::string, std::string>& files) {
  std::string summary;
  for (const auto& [name, bytes] : files) {
    summary += name + " (" + std::to_string(bytes.size()) + " bytes, hash " +
               std::to_string(std::hash<std::string>{}(bytes) % 1000000) + ") ";
  }
  return summary;
}

size_t OwnerOf(const Outcome& clean, size_t call) {
  // The file layer looks at a name right before it acts on it.
  if (clean.calls[call].op != Op::kStat || call + 1 >= clean.calls.size()) return call;
  const TracedCall& next = clean.calls[call + 1];
  const bool named = next.op == Op::kOpen || next.op == Op::kCreate || next.op == Op::kOpenOrCreate ||
                     next.op == Op::kRemove || next.op == Op::kRename;
  return named && next.name == clean.calls[call].name ? call + 1 : call;
}

int DosCodeOf(const Outcome& clean, size_t call, Fault fault) {
  const TracedCall& c = clean.calls[call];
  if (fault == Fault::kFullDisk || fault == Fault::kShortRead) return 0;
  int error = ErrnoOf(fault);
  if (error == ENOENT) {
    // The file layer tells a missing file from a missing directory: opening or
    // deleting a name whose directory exists is a missing file; creating, or
    // renaming to, a name reported missing means its directory is.
    if (c.op == Op::kCreate || c.op == Op::kOpenOrCreate || c.op == Op::kRename) {
      return static_cast<int>(dos::DosError::kPathNotFound);
    }
    return static_cast<int>(dos::DosError::kFileNotFound);
  }
  return static_cast<int>(dos::FromErrno(error));
}

const std::map<std::string, std::string>& FilesBefore(const Outcome& clean, size_t call) {
  return *clean.calls[call].before;
}

void ExpectStoppedAt(const Outcome& clean, const SweepCase& c, const Outcome& got) {
  const TracedCall& failed = clean.calls[c.call];
  std::map<std::string, std::string> expected = FilesBefore(clean, c.call);
  std::map<std::string, std::string> left = got.files;
  if (failed.op == Op::kWrite && c.fault == Fault::kFullDisk) {
    // The short write stored part of its bytes: that file differs.
    EXPECT_TRUE(left.count(failed.name)) << "the file of the short write is gone";
    expected.erase(failed.name);
    left.erase(failed.name);
  }
  EXPECT_EQ(Summary(left), Summary(expected)) << "the files left are not those just before the failing call";

  // After the failing call nothing but closing (the end of the program closes
  // what is still open).
  std::string after;
  size_t i = c.call + 1;
  // The file layer may look at the name's directory to tell what is missing.
  while (i < got.calls.size() && got.calls[i].op == Op::kStat) ++i;
  for (; i < got.calls.size(); ++i) {
    if (got.calls[i].op != Op::kClose) after += std::string(OpName(got.calls[i].op)) + " " + got.calls[i].name + "; ";
  }
  EXPECT_EQ(after, "") << "file calls after the failure";
}

}  // namespace haldup::testing::sweep
