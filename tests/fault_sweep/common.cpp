// Helpers shared by the editions' sweep rules.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <iterator>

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
  // The run's turn: no folder to lock (nothing can be made there: a missing
  // name or a missing folder on its way), no lock to be had where one is due,
  // a wait that a caught signal cut short, and the system's lock call failing.
  // Its release: a handle the host does not hold.
  static constexpr Fault kLockRun[] = {Fault::kMissingFile, Fault::kMissingPath, Fault::kAccessDenied,
                                       Fault::kInterrupted, Fault::kGeneralFailure};
  static constexpr Fault kUnlock[] = {Fault::kGeneralFailure};
  // A link that cannot be followed: a file where a folder is expected, a link
  // in a sticky folder that the system's rule forbids to follow, a loop, a
  // file whose name does not fit the room given, a failing device.
  static constexpr Fault kResolveLink[] = {Fault::kMissingPath, Fault::kAccessDenied, Fault::kLinkLoop,
                                           Fault::kNameTooLong, Fault::kGeneralFailure};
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
    case Op::kLockRun:
      return kLockRun;
    case Op::kUnlock:
      return kUnlock;
    case Op::kResolveLink:
      return kResolveLink;
    case Op::kCount:
      break;
  }
  return {};
}

const char* OpName(Op op) {
  static constexpr const char* kNames[] = {"open",   "create", "read",         "write",   "seek",
                                           "size",   "close",  "remove",       "rename",  "stat",
                                           "openorcreate", "reserve", "truncate", "lockrun", "unlock",
                                           "resolvelink"};
  static_assert(std::size(kNames) == static_cast<size_t>(Op::kCount));
  return kNames[static_cast<size_t>(op)];
}

const char* FaultName(Fault fault) {
  static constexpr const char* kNames[] = {"full",  "short",    "missing", "nopath",      "denied",   "wprot",
                                           "notready", "general", "unsupported", "interrupted", "linkloop",
                                           "toolong"};
  static_assert(std::size(kNames) == static_cast<size_t>(Fault::kNameTooLong) + 1);
  return kNames[static_cast<size_t>(fault)];
}

bool TouchesNoFile(Op op) { return op == Op::kLockRun || op == Op::kUnlock || op == Op::kResolveLink; }

bool LeavesNoTurn(Op op, Fault fault) {
  return op == Op::kLockRun && fault != Fault::kMissingFile && fault != Fault::kMissingPath &&
         fault != Fault::kInterrupted;
}


bool IsNameCheck(const Outcome& clean, size_t call) {
  // A look at a name that the next call looks at again (a check for a link
  // before the name is used) is one the program can do without: a failure
  // there leaves the next look to find and report it.
  if (call + 1 < clean.calls.size() && clean.calls[call].op == Op::kStat &&
      clean.calls[call + 1].op == Op::kStat && clean.calls[call + 1].name == clean.calls[call].name) {
    return true;
  }
  // (The look-ups of links among them act on no file.)
  for (size_t i = 0; i <= call; ++i) {
    if (clean.calls[i].op != Op::kStat && !TouchesNoFile(clean.calls[i].op)) return false;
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
  const Op op = clean.calls[call].op;
  switch (fault) {
    case Fault::kFullDisk:
    case Fault::kShortRead:
      return 0;
    case Fault::kMissingFile:
      // The host finds the name missing. Every folder of the sweep exists, and
      // so does the file a rename moves (the clean run moved it): opening or
      // deleting meets a missing file, while a call that makes the name
      // (creating it, opening it or creating it, renaming to it) can only
      // have missed its folder.
      return op == Op::kCreate || op == Op::kOpenOrCreate || op == Op::kRename ? dos_code::kPathNotFound
                                                                                 : dos_code::kFileNotFound;
    case Fault::kMissingPath:
      return dos_code::kPathNotFound;
    case Fault::kAccessDenied:
      return dos_code::kAccessDenied;
    case Fault::kWriteProtected:  // a read-only file system: the write-protected disk
      return dos_code::kWriteProtect;
    case Fault::kNotReady:  // no medium in the drive
      return dos_code::kNotReady;
    case Fault::kGeneralFailure:  // an input/output error
    case Fault::kUnsupported:     // a call the file system cannot make: no more than a failing device
      return dos_code::kGeneralFailure;
    case Fault::kLinkLoop:  // a name the host cannot resolve is a missing path
    case Fault::kNameTooLong:
      return dos_code::kPathNotFound;
    case Fault::kInterrupted:  // a wait cut short: no failure of a file
      break;
  }
  ADD_FAILURE() << "a fault without its DOS code: " << static_cast<int>(fault);
  return -1;
}

const std::map<std::string, std::string>& FilesBefore(const Outcome& clean, size_t call) {
  return *clean.calls[call].before;
}

namespace {

bool Is(const Outcome& clean, size_t call, Op op, const std::string& name) {
  return call < clean.calls.size() && clean.calls[call].op == op && clean.calls[call].name == name;
}

}  // namespace

bool IsWriteOut(const Outcome& clean, size_t call) {
  const TracedCall& c = clean.calls[call];
  return c.op == Op::kWrite || (c.op == Op::kSeek && Is(clean, call + 1, Op::kWrite, c.name));
}

bool IsDeferred(const Outcome& clean, size_t call) {
  if (!IsWriteOut(clean, call)) return false;
  const std::string& name = clean.calls[call].name;
  for (size_t i = call; i-- > 0;) {
    const TracedCall& before = clean.calls[i];
    if (before.name != name) continue;
    if (before.op == Op::kReserve) return true;
    if (before.op == Op::kOpen || before.op == Op::kCreate || before.op == Op::kOpenOrCreate) return false;
  }
  return false;
}

bool IsWriteOutOfClose(const Outcome& clean, size_t call) {
  if (!IsWriteOut(clean, call)) return false;
  const std::string& name = clean.calls[call].name;
  const size_t write = clean.calls[call].op == Op::kSeek ? call + 1 : call;
  return Is(clean, write + 1, Op::kSize, name) && Is(clean, write + 2, Op::kTruncate, name);
}

bool GivesBackSpace(const Outcome& clean, size_t call) {
  const TracedCall& c = clean.calls[call];
  return c.op == Op::kTruncate || (c.op == Op::kSize && Is(clean, call + 1, Op::kTruncate, c.name));
}

bool IsReservedPathCall(const Outcome& clean, size_t call) {
  const Op op = clean.calls[call].op;
  return op == Op::kReserve || IsWriteOut(clean, call) || GivesBackSpace(clean, call);
}

std::vector<std::map<std::string, std::string>> CommittedView(const Outcome& reserving,
                                                              const Outcome& through) {
  auto steps_of = [](const Outcome& run) {
    std::vector<size_t> steps;
    for (size_t i = 0; i < run.calls.size(); ++i) {
      if (!IsReservedPathCall(run, i)) steps.push_back(i);
    }
    return steps;
  };
  const std::vector<size_t> mine = steps_of(reserving);
  const std::vector<size_t> theirs = steps_of(through);
  std::string a, b;
  for (size_t i : mine) a += std::string(OpName(reserving.calls[i].op)) + " " + reserving.calls[i].name + "; ";
  for (size_t i : theirs) b += std::string(OpName(through.calls[i].op)) + " " + through.calls[i].name + "; ";
  EXPECT_EQ(a, b) << "the runs with and without reservations differ in their steps";
  std::vector<std::map<std::string, std::string>> view(reserving.calls.size());
  size_t next = 0;  // among mine: the first step at or after the call
  for (size_t i = 0; i < reserving.calls.size(); ++i) {
    while (next < mine.size() && mine[next] < i) ++next;
    view[i] = next < theirs.size() ? *through.calls[theirs[next]].before : through.files;
  }
  return view;
}

void ExpectStoppedAt(const Outcome& clean, const SweepCase& c, const Outcome& got) {
  const TracedCall& failed = clean.calls[c.call];
  std::map<std::string, std::string> expected = clean.committed[c.call];
  std::map<std::string, std::string> left = got.files;
  if (IsWriteOut(clean, c.call)) {
    // Everything committed reaches the disk but the bytes of the failing
    // write: that file holds what earlier writes stored.
    const std::string& name = failed.name;
    const std::string& stored = FilesBefore(clean, c.call).at(name);
    const std::string& committed = expected.at(name);
    ASSERT_TRUE(left.count(name)) << "the file of the failing write is gone: " << name;
    if (failed.op == Op::kWrite && c.fault == Fault::kFullDisk) {
      // The short write stored part of its bytes, over or after those stored.
      const std::string& now = left[name];
      EXPECT_TRUE(now == stored || (now.size() >= stored.size() && now == committed.substr(0, now.size())))
          << name << ": " << now.size() << " bytes, not the committed ones";
      expected.erase(name);
      left.erase(name);
    } else {
      expected[name] = stored;
    }
  }
  EXPECT_EQ(Summary(left), Summary(expected)) << "the files left are not those committed before the failing call";

  // After the failing call nothing but closing (the end of the program closes
  // what is still open): each file's buffered bytes written out, its reserved
  // space given back, then the file closed.
  std::string after;
  size_t i = c.call + 1;
  // The file layer may look at the name's directory to tell what is missing.
  while (i < got.calls.size() && got.calls[i].op == Op::kStat) ++i;
  for (; i < got.calls.size(); ++i) {
    const TracedCall& call = got.calls[i];
    // The run lets go of its turn on the way out.
    bool closing = call.op == Op::kClose || call.op == Op::kUnlock;
    if (call.op == Op::kSeek || call.op == Op::kWrite || call.op == Op::kSize || call.op == Op::kTruncate) {
      for (size_t j = i + 1; j < got.calls.size() && !closing; ++j) {
        const TracedCall& later = got.calls[j];
        if (later.name != call.name) continue;
        if (later.op == Op::kClose) closing = true;
        if (later.op != Op::kSeek && later.op != Op::kWrite && later.op != Op::kSize && later.op != Op::kTruncate) {
          break;
        }
      }
    }
    if (!closing) after += std::string(OpName(call.op)) + " " + call.name + "; ";
  }
  EXPECT_EQ(after, "") << "file calls after the failure";
}

void ExpectTurnTakenAgain(const SweepCase& c, const Outcome& got) {
  ASSERT_LT(c.call + 1, got.calls.size());
  const TracedCall& next = got.calls[c.call + 1];
  EXPECT_TRUE(next.op == Op::kLockRun && !next.faulted)
      << "the run went on without its turn after an interrupted wait: " << OpName(next.op) << " " << next.name;
}

void ExpectTurnHeldToTheEnd(const Outcome& got) {
  size_t release = 0;
  while (release < got.calls.size() && got.calls[release].op != Op::kUnlock) ++release;
  ASSERT_LT(release, got.calls.size()) << "the run let go of no turn";
  std::string after;
  for (size_t i = release + 1; i < got.calls.size(); ++i) {
    if (got.calls[i].op != Op::kClose) after += std::string(OpName(got.calls[i].op)) + " " + got.calls[i].name + "; ";
  }
  EXPECT_EQ(after, "") << "file calls after the run let go of its turn";
}

}  // namespace haldup::testing::sweep
