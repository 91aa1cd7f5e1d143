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
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "dos/platform.h"
#include "tests/fault_sweep/trace_files.h"
#include "tests/support/fault_files.h"

namespace haldup::testing::sweep {

enum class Edition { kA, kB, kC };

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
};

enum class End {
  kClean,          // exactly as the run without a fault
  kDataError,      // the data-error message in `pass`; every file as just before the call
  kNotInPlace,     // edition A: its texts unchanged in kind, exit status 255
  kUnchecked,      // edition A: a result not checked; 0 only with the result in place
  kFailureReport,  // the edition's failure report with `code`; every file as before the call
  // A fault the sweep found in code of another folder, reproduced by a
  // disabled test of known_faults_test.cpp until it is mended there: only the
  // firing of the fault and the end of the run are checked.
  kKnownFault,
};

struct Expected {
  End end = End::kClean;
  int code = 0;  // kFailureReport: the failure code or run-time error number
  int pass = 0;  // kDataError: the pass that shows it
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
  const char* name;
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

// Calls that precede every call acting on a file: the name checks before the
// pipeline (whether two names are one file). A failure there leaves the names
// taken as different, which the run then goes on with.
bool IsNameCheck(const Outcome& clean, size_t call);

// For a Stat that a file operation makes on a name right before acting on it:
// the index of that operation; the call itself otherwise.
size_t OwnerOf(const Outcome& clean, size_t call);

// The DOS error code the file layer gives the edition for the fault at a call
// (0 for a short write: a count, not an error).
int DosCodeOf(const Outcome& clean, size_t call, Fault fault);

// The files as names, lengths and hashes, for messages a reader can take in.
std::string Summary(const std::map<std::string, std::string>& files);

// The clean run's files just before the call.
const std::map<std::string, std::string>& FilesBefore(const Outcome& clean, size_t call);

// Common checks for runs that stop at the failing call: every file as just
// before it (the bytes of the file that a short write hit may differ), and no
// file call after it but closing (and the look at the failing name's directory
// that tells a missing file from a missing path).
void ExpectStoppedAt(const Outcome& clean, const SweepCase& c, const Outcome& got);

}  // namespace haldup::testing::sweep
