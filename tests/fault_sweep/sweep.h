// The fault sweep as data.
//
// A sweep run is an edition, a command line and a source image. The driver runs
// it once without a fault and writes down every file call (TraceFiles); then,
// for every call of that clean run and every fault that can strike its kind, it
// makes a case: (run, call, fault, expected end), the expected end given by the
// edition's rules from the clean run alone. Each case runs the edition
// in-process on memory files with that one call failing, and the edition's
// rules check what it left behind. After the last call of each kind, one more
// run fails call N + 1, which never comes: the sweep ends on a run that
// completes with no fault fired and must equal the clean run.
//
// The memory files reserve disk space as a real disk does, so the runs take the
// path every real run takes: writes that the program has committed (their
// space reserved) stay buffered and reach the disk at a later flush or at the
// close. What a user is owed does not move with them: a failure that strikes
// such a write is reported by a file operation of the same file, and every
// write committed before the failure is in place when the run has ended. The
// driver therefore runs each clean run a second time on a disk that cannot
// reserve, where every commit goes to the disk at once; its files just before
// each call are the committed files of that moment (Outcome::committed).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "dos/platform.h"
#include "tests/fault_sweep/trace_files.h"
#include "tests/support/editions.h"
#include "tests/support/fault_files.h"

namespace haldup::testing::sweep {

using testing::Edition;

inline constexpr const char* kSource = "in.bmp";
inline constexpr const char* kTarget = "out.bmp";
inline constexpr const char* kTemp = "out.tmp";

struct SweepRun {
  Edition edition;
  const char* name;
  std::vector<std::string> args;  // argv[1..]
  int32_t width, height;          // of the source image, in.bmp
};

// All that a run left behind.
struct Outcome {
  int status = -1;
  std::string out;       // standard output
  std::string terminal;  // the controlling terminal (the screen)
  std::map<std::string, std::string> files;
  int open_descriptors = 0;
  int fired = 0;
  std::vector<TracedCall> calls;
  // Clean runs only: for each call, every file as it stands once the writes
  // committed before the call have landed (see above).
  std::vector<std::map<std::string, std::string>> committed;
};

enum class End {
  kClean,          // exactly as the run without a fault
  kDataError,      // the data-error message in `pass`; every file as just before the call
  kNotInPlace,     // edition A: its texts unchanged in kind, exit status 255
  kUnchecked,      // edition A: a result not checked; 0 only with the result in place
  kFailureReport,  // the edition's failure report with `code`; every file as before the call
  // A fault the sweep found in code of another folder, reproduced by a
  // disabled test (known_faults_test.cpp, or the group of the call it
  // concerns) until it is mended there: only the firing of the fault and the
  // end of the run are checked.
  kKnownFault,
};

struct Expected {
  End end = End::kClean;
  int code = 0;   // kFailureReport: the failure code or run-time error number
  int pass = 0;   // kDataError: the pass that shows it
  int place = 0;  // kFailureReport: where the report says it failed (0: any place the edition has)
};

struct SweepCase {
  size_t call;  // index into the clean run's calls
  Op op;
  int nth;
  Fault fault;
  Expected expected;
};

// What the driver needs of each edition.
struct EditionRules {
  Edition edition;
  int (*run)(dos::Platform& platform, std::span<const std::string> args);
  // The expected end of failing `call` of the clean run with `fault`.
  Expected (*expect)(const SweepRun& run, const Outcome& clean, size_t call, Fault fault);
  // Checks a faulted run against its case (gtest assertions).
  void (*check)(const SweepRun& run, const Outcome& clean, const SweepCase& c, const Outcome& got);
};

const EditionRules& RulesA();
const EditionRules& RulesB();
const EditionRules& RulesC();

// --- helpers shared by the rules ---

// The faults that can strike a call of this kind.
std::span<const Fault> FaultsFor(Op op);
const char* OpName(Op op);
const char* FaultName(Fault fault);

// The calls that act on no file: the run's turn on its names, its release, and
// the look-up of a link before the run. The sweep's names are no links, so a
// look-up that fails leaves the names as typed, which are the files: the run
// is the clean one. A release that fails comes when the run is over (the turn
// goes with the process at the latest) and changes nothing.
bool TouchesNoFile(Op op);
// Whether the failing call leaves the run without the turn that is due to it.
// A lock is due wherever a file can be made (the sweep's folder exists), and a
// turn that cannot be had never means "no turn": the run must fail at its
// first file operation as a denied one (DOS's access denied) and touch no file.
// Only a lock that finds no folder to lock (nothing can be made there) lets
// the run go on without one, and a wait that a caught signal cut short, with
// no break pressed, is waited again.
bool LeavesNoTurn(Op op, Fault fault);

// Calls that precede every call acting on a file: the name checks before the
// pipeline (whether two names are one file). A failure there leaves the names
// taken as different, which the run then goes on with.
bool IsNameCheck(const Outcome& clean, size_t call);

// For a Stat that a file operation makes on a name right before acting on it:
// the index of that operation; the call itself otherwise.
size_t OwnerOf(const Outcome& clean, size_t call);

// The DOS error codes a user meets in the sweep's failures (edition B shows
// them as its failure codes): a missing file, a missing folder on the way, no
// free handle, access denied; and the device failures, which DOS numbers from
// 19 on by the device's error number: a write-protected disk, a unit the
// device does not know, a drive not ready, the general failure.
namespace dos_code {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kWriteProtect = 19;
inline constexpr int kUnknownUnit = 20;
inline constexpr int kNotReady = 21;
inline constexpr int kGeneralFailure = 31;
}  // namespace dos_code

// The DOS error code that the edition gets for the fault at a call (0 for a
// short transfer: a count, not an error).
int DosCodeOf(const Outcome& clean, size_t call, Fault fault);

// The files as names, lengths and hashes, for messages a reader can take in.
std::string Summary(const std::map<std::string, std::string>& files);

// The clean run's files just before the call.
const std::map<std::string, std::string>& FilesBefore(const Outcome& clean, size_t call);

// --- the reserved path ---

// The calls that carry no step of the program's own: the reservation of disk
// space, the writing out of buffered bytes and its positioning, and the giving
// back of reserved space at a close (the length asked, then set).
bool IsReservedPathCall(const Outcome& clean, size_t call);
// A write to the disk of bytes buffered in the file layer, or the seek that
// positions it.
bool IsWriteOut(const Outcome& clean, size_t call);
// A write-out of bytes whose disk space was reserved when they were committed:
// the program learns of its failure at this later moment, not at the write
// that committed them.
bool IsDeferred(const Outcome& clean, size_t call);
// A write-out that a close makes (the giving back of the space follows it).
bool IsWriteOutOfClose(const Outcome& clean, size_t call);
// The length asked, or set, when a close gives back reserved space: a failure
// there loses nothing (the length is right either way) and is not reported.
bool GivesBackSpace(const Outcome& clean, size_t call);

// Outcome::committed of the clean run, from the same run on a disk that cannot
// reserve. The two runs make the same calls in the same order but for the
// reserved-path calls; a call of the reserving run stands for the next call
// of the other that is no reserved-path call.
std::vector<std::map<std::string, std::string>> CommittedView(const Outcome& reserving,
                                                              const Outcome& through);

// Common checks for runs that stop at the failing call: every file as just
// before it, with every write committed before it in place; the file whose
// write-out failed holds what had reached the disk before that write (for a
// short write, part of that write's bytes more); and no file call after it but
// closing (which writes out what the files still buffer and gives back
// reserved space) and the look at the failing name's directory that tells a
// missing file from a missing path.
void ExpectStoppedAt(const Outcome& clean, const SweepCase& c, const Outcome& got);

// A wait for the turn that a caught signal cut short, with no break pressed,
// goes on: the run takes its turn before its first file operation.
void ExpectTurnTakenAgain(const SweepCase& c, const Outcome& got);

// The run's turn lasts from before its first file operation to after its last
// rename: once the run lets go of it, another run may take its names, so
// nothing of this one may act on a file then but closing one it has not
// written to (a source left open until the end of the program).
void ExpectTurnHeldToTheEnd(const Outcome& got);

}  // namespace haldup::testing::sweep
